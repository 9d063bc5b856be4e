#pragma once

#include <QScrollArea>

// One row of content that scrolls sideways when the page is too narrow for
// it. Its height follows the content, growing by the scroll bar only while
// the bar is needed, so the row is never clipped.
class SidewaysScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    explicit SidewaysScrollArea(QWidget* content, QWidget* parent = nullptr);

    // Re-reads the content's size; call after its text changed.
    void fitHeight();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
