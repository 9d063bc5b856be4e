#pragma once

#include <QString>

class QWidget;

// Short messages over the window of context. Each call returns at once and
// shows its text on the next turn of the event loop, replacing any toast
// shown.
class ToastUtils
{
public:
    // In the middle of the window, for one second.
    static void showShortToast(QWidget* context, const QString& text);
    // In the middle of the window, for three seconds.
    static void showToast(QWidget* context, const QString& text);
    // A blue bar at the bottom of the window, for one second.
    static void showSnackBar(QWidget* context, const QString& text);
    // The desktop's short notice: the snack bar.
    static void showShortToastEx(QWidget* context, const QString& text);

    // The text shown now in context's window; "" when none.
    static QString currentToastText(QWidget* context);
};
