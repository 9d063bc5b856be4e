#pragma once

#include "http/client/httpresult.h"

#include <QString>

// Why a transfer item ended without its file arriving: what the transfer
// list tells the user in one line.
enum class TransferFailure {
    None,
    Cancelled, // the user stopped it: not a failure to report
    PeerOffline, // no connection, or it broke off
    NoResponse, // the peer stopped answering for the idle time-out
    NoSpace, // this device's disk is full
    Refused, // the peer answered with an error of its own
    Changed, // the peer's file changed while it was fetched
    LocalFile, // the local file could not be read or written
    Other,
    // The program stopped before it ended: it goes on when resumed. Last,
    // as the kept history stores these by number.
    Paused,
};

// The failure a finished call stands for; None for a success. A local
// failure is not told apart from a full disk here: the item that knows its
// folder asks `onFullDisk`.
TransferFailure transferFailureOf(const HttpResult<QString>& result);
// Whether the disk holding `path` has no room left for `bytesNeeded` more
// bytes (at least one block's worth).
bool onFullDisk(const QString& path, qint64 bytesNeeded);
