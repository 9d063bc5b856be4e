#pragma once

#include "ui/desktop/kit/roundcornercontainer.h"

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

class CommonViewHelper
{
public:
    // Runs task under the loading overlay of context's window and hides the
    // overlay however the task ends, once no other task it covers runs. A failure is written to the console
    // and dropped, so callers may start this without awaiting it.
    static QCoro::Task<> asyncWrapWithLoadingEx(QWidget* context, std::function<QCoro::Task<>()> task);

    static RoundCornerContainer* buildRoundCornerContainer(QWidget* child, RoundCornerStyle style = {});
};
