/*
 * Passes toast requests to the window's ToastView through the event loop. The public show
 * functions differ only in the kind and duration they give showLater(), while currentToastText()
 * reads the view directly.
 */
#include "ui/desktop/kit/toastutils.h"

#include "ui/desktop/kit/theme.h"
#include "ui/desktop/kit/toastview.h"

#include <QPointer>
#include <QTimer>

namespace {
// Takes text by value because the lambda runs after the caller has returned.
void showLater(QWidget* context, QString text, ToastView::Kind kind, int durationMs)
{
    if (!context)
        return;
    // The window, not the context: a dialog that asks for a toast may close
    // before the next turn.
    QPointer<QWidget> window = context->window();
    // With window as the timer's context object, the call is dropped if the window is destroyed
    // first.
    QTimer::singleShot(0, window, [window, text, kind, durationMs] {
        if (window)
            ToastView::of(window)->showText(text, kind, durationMs);
    });
}
}

void ToastUtils::showShortToast(QWidget* context, const QString& text)
{
    showLater(context, text, ToastView::Centre, Theme::kShortToastMs);
}

void ToastUtils::showToast(QWidget* context, const QString& text)
{
    showLater(context, text, ToastView::Centre, Theme::kLongToastMs);
}

void ToastUtils::showSnackBar(QWidget* context, const QString& text)
{
    showLater(context, text, ToastView::SnackBar, Theme::kShortToastMs);
}

void ToastUtils::showShortToastEx(QWidget* context, const QString& text)
{
    showSnackBar(context, text);
}

QString ToastUtils::currentToastText(QWidget* context)
{
    // Only looks for a view, so asking does not create one.
    auto* toast = WindowLayer::find<ToastView>(context);
    return toast ? toast->currentText() : QString();
}
