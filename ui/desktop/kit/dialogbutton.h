#pragma once

#include <QPushButton>

// The buttons at the foot of a dialog: the primary one filled in the theme
// blue, the other plain text. Enter and Space both press it.
class DialogButton : public QPushButton
{
    Q_OBJECT

public:
    enum Kind { Primary, Secondary };

    DialogButton(const QString& text, Kind kind, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Kind m_kind;
    bool m_hovered = false;
};
