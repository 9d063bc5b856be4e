/*
 * Runs a coroutine task under a window's loading overlay, logging its exceptions, and wraps
 * widgets in rounded containers.
 */
#include "ui/desktop/kit/commonviewhelper.h"

#include "core/logutils.h"
#include "ui/desktop/kit/loadingoverlay.h"

#include <QPointer>

#include <exception>

QCoro::Task<> CommonViewHelper::asyncWrapWithLoadingEx(QWidget* context, std::function<QCoro::Task<>()> task)
{
    // The window may close while the task runs, taking its overlay along.
    QPointer<LoadingOverlay> overlay = context ? LoadingOverlay::of(context) : nullptr;
    if (overlay)
        overlay->cover();
    try {
        // task is a by-value parameter and lives in the coroutine frame, so it stays valid while
        // the work runs, even when the caller does not wait.
        co_await task();
    } catch (const std::exception& error) {
        LogUtils::e(QStringLiteral("asyncWrapWithLoadingEx: ") + QString::fromUtf8(error.what()));
    } catch (...) {
        LogUtils::e(QStringLiteral("asyncWrapWithLoadingEx: unknown failure"));
    }
    if (overlay)
        overlay->uncover();
}

RoundCornerContainer* CommonViewHelper::buildRoundCornerContainer(QWidget* child, RoundCornerStyle style)
{
    return new RoundCornerContainer(child, std::move(style));
}
