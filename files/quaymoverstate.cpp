/*
 * Gives transfer states their printable names and tells which of them end a run.
 */
#include "files/quaymoverstate.h"

QString toString(QuaymoverState state)
{
    // A value outside the enum would keep this name too, since the switch has no default.
    const char* name = "QS_NONE";
    switch (state) {
    case QuaymoverState::QS_NONE:
        break;
    case QuaymoverState::QS_DOWNLOADING:
        name = "QS_DOWNLOADING";
        break;
    case QuaymoverState::QS_DOWNLOADED:
        name = "QS_DOWNLOADED";
        break;
    case QuaymoverState::QS_UPLOADING:
        name = "QS_UPLOADING";
        break;
    case QuaymoverState::QS_UPLOADED:
        name = "QS_UPLOADED";
        break;
    case QuaymoverState::QS_RECVING:
        name = "QS_RECVING";
        break;
    case QuaymoverState::QS_RECVED:
        name = "QS_RECVED";
        break;
    case QuaymoverState::QS_ERROR:
        name = "QS_ERROR";
        break;
    }
    return QStringLiteral("QuaymoverState.") + QLatin1String(name);
}

bool isFinalState(QuaymoverState state)
{
    // QS_ERROR counts as final although a failed item may be started again; QS_NONE and the three
    // running states do not.
    return state == QuaymoverState::QS_DOWNLOADED || state == QuaymoverState::QS_UPLOADED
        || state == QuaymoverState::QS_RECVED || state == QuaymoverState::QS_ERROR;
}
