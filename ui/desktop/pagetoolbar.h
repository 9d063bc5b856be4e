#pragma once

#include <QWidget>

class QHBoxLayout;
class QMenu;
class QPushButton;
class QToolButton;

// The white bar above a page's explorer: a storage-space drop-down, labels
// and icon buttons, laid out left to right.
class PageToolbar : public QWidget
{
    Q_OBJECT

public:
    explicit PageToolbar(QWidget* parent = nullptr);
    void addLabel(const QString& text);
    // A flat button in theme blue with a drop-down arrow; its menu is built
    // by the caller when it is pressed.
    QPushButton* addDropDown(const char* objectName);
    QToolButton* addIconButton(const QString& icon, const QString& tooltip, const char* objectName);
    void addStretch();
    // Opens the menu under the button, with entries 48 high.
    static void popUnder(QPushButton* button, QMenu* menu);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* m_layout = nullptr;
};
