#include "files/quaymoverrecvitem.h"

void QuaymoverRecvItem::setReceived(QString savedPath)
{
    localPath = std::move(savedPath);
    state = QuaymoverState::QS_RECVED;
    setProgress(1, 1);
}

void QuaymoverRecvItem::setFailed()
{
    state = QuaymoverState::QS_ERROR;
}
