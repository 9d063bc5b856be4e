#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// What keeps the single-instance socket between one user's processes: it
// carries whole command lines, so another local user must neither listen
// on it first nor talk to it.
namespace LocalSocketPrivacy {
// The socket address for a guard name, in a place only this user can
// reach: the system's runtime folder when it is ours, else `ownFolder`
// (made when missing); none when neither is private.
std::optional<QString> socketAddress(const QString& name, const QString& ownFolder);
// True when the process at the other end of the connected socket runs as
// this user.
bool peerIsThisUser(qintptr descriptor);
}
