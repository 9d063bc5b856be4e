#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;

// A fixed entry of the navigation column (this device, the shared
// clipboard): picture, text and room for a trailing widget; shaded while
// selected. Clicks and Space/Enter select it.
class NavEntryRow : public QWidget
{
    Q_OBJECT

public:
    explicit NavEntryRow(QWidget* parent = nullptr);
    void setIcon(const QPixmap& pixmap);
    void setText(const QString& text);
    QString text() const { return m_fullText; }
    void addTrailingWidget(QWidget* widget);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void elideText();

    QHBoxLayout* m_layout = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_text = nullptr;
    QString m_fullText;
    bool m_selected = false;
    bool m_hovered = false;
};
