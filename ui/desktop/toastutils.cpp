/*
 * Shows brief messages centred over the window that holds a given widget. Each window has one
 * label, found again by its object name, so a new text replaces the old one.
 */
#include "ui/desktop/toastutils.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace {
void show(QWidget* context, const QString& text, int ms)
{
    QPointer<QWidget> window = context->window();
    // Deferred to the event loop with the window as receiver, so nothing runs if the window is
    // destroyed first.
    QTimer::singleShot(0, window, [window, text, ms] {
        auto* label = window->findChild<QLabel*>(QStringLiteral("toast"));
        if (!label) {
            label = new QLabel(window);
            label->setObjectName(QStringLiteral("toast"));
        }
        label->setText(text);
        // Centring below needs the label's size for the new text.
        label->adjustSize();
        label->move((window->width() - label->width()) / 2, (window->height() - label->height()) / 2);
        label->show();
        label->raise();
        QTimer::singleShot(ms, label, &QLabel::hide);
    });
}
}

void ToastUtils::showShortToast(QWidget* context, const QString& text) { show(context, text, 1000); }
void ToastUtils::showToast(QWidget* context, const QString& text) { show(context, text, 3000); }
void ToastUtils::showSnackBar(QWidget* context, const QString& text) { show(context, text, 1000); }
void ToastUtils::showShortToastEx(QWidget* context, const QString& text) { show(context, text, 1000); }
QString ToastUtils::currentToastText(QWidget* context)
{
    auto* label = context->window()->findChild<QLabel*>(QStringLiteral("toast"));
    // Hidden labels keep their old text, hence the visibility check.
    return label && label->isVisible() ? label->text() : QString();
}
