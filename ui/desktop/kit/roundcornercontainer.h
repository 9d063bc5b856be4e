#pragma once

#include <QColor>
#include <QMargins>
#include <QWidget>

struct RoundCornerStyle
{
    QColor bgColor = Qt::white;
    int borderRadius = 0;
    int borderWidth = 1;
    // Filled with bgColor, or only its border drawn in bgColor.
    bool isFill = true;
    // Fixed size of the box; -1 leaves it to the layout.
    int width = -1;
    int height = -1;
    // Outside the painted box, and between the box and the child.
    QMargins margin;
    QMargins padding;
};

// A box with rounded corners around one child.
class RoundCornerContainer : public QWidget
{
    Q_OBJECT

public:
    explicit RoundCornerContainer(
        QWidget* child = nullptr, RoundCornerStyle style = {}, QWidget* parent = nullptr);

    const RoundCornerStyle& style() const { return m_style; }
    QWidget* child() const { return m_child; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RoundCornerStyle m_style;
    QWidget* m_child;
};
