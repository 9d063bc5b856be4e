/*
 * Records how a receive ends; while bytes arrive only the path is set, not the state.
 */
#include "files/quaymoverrecvitem.h"

void QuaymoverRecvItem::setReceiving(QString path)
{
    setLocalPath(std::move(path));
}

void QuaymoverRecvItem::setReceived(QString savedPath)
{
    setLocalPath(std::move(savedPath));
    setState(QuaymoverState::QS_RECVED);
    setProgress(1, 1);
}

void QuaymoverRecvItem::setFailed()
{
    setState(QuaymoverState::QS_ERROR);
}
