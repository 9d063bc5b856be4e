#pragma once

#include <QString>

// Where a transfer item stands. Never stored, sent or compared by order.
enum class QuaymoverState {
    QS_NONE,
    QS_DOWNLOADING,
    QS_DOWNLOADED,
    QS_UPLOADING,
    QS_UPLOADED,
    QS_RECVING, // local copy into a storage space in progress
    QS_RECVED, // received from a peer, or local copy finished
    QS_ERROR, // failed or cancelled
};

// "QuaymoverState." followed by the value's name.
QString toString(QuaymoverState state);
bool isFinalState(QuaymoverState state);
