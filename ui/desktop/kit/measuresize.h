#pragma once

#include <QObject>
#include <QSize>

#include <functional>

class QWidget;

// Reports a widget's size after layout whenever it differs from the size
// reported last. Lives as long as the widget.
class MeasureSize : public QObject
{
    Q_OBJECT

public:
    static void watch(QWidget* child, std::function<void(QSize)> onChange);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MeasureSize(QWidget* child, std::function<void(QSize)> onChange);
    // After the frame: several resizes in one turn report once, the last.
    void scheduleReport();

    QWidget* m_child;
    std::function<void(QSize)> m_onChange;
    QSize m_reported;
    bool m_pending = false;
};
