#pragma once

#include <QObject>
#include <QTimer>

class QWidget;

// Shows a widget's tooltip only after the pointer has rested on it for a
// while, so that a toolbar crossed on the way elsewhere stays quiet. Lives
// as long as its widget.
class ToolTipDelay : public QObject
{
    Q_OBJECT

public:
    static void install(QWidget* widget, int delayMs = kDefaultDelayMs);

    static constexpr int kDefaultDelayMs = 1000;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ToolTipDelay(QWidget* widget, int delayMs);

    QWidget* m_widget;
    QTimer m_rest;
};
