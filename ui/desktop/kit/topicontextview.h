#pragma once

#include <QAbstractButton>

#include <functional>

// An icon above a centred text, 8 of space at either side; a click, Space
// or Enter runs onTap.
class TopIconTextView : public QAbstractButton
{
    Q_OBJECT

public:
    TopIconTextView(
        const QString& text, const QIcon& icon, std::function<void()> onTap, QWidget* parent = nullptr);

    void setTextColor(const QColor& colour);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> m_onTap;
    QColor m_textColor;
};
