#pragma once

#include "files/quaymoveritem.h"

// A file a peer uploaded here. Only received files are listed.
class QuaymoverRecvItem : public QuaymoverItem
{
public:
    using QuaymoverItem::QuaymoverItem;

    // Being written to path.
    void setReceiving(QString path);
    // Stored at savedPath: done, 1 of 1.
    void setReceived(QString savedPath);
    void setFailed();
    // The peer sends it again, or not.
    bool canRetry() const override { return false; }
};
