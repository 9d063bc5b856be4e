#include "platform/qt/localsocketprivacy.h"

namespace LocalSocketPrivacy {
// A pipe made with QLocalServer::UserAccessOption carries an access list
// that admits this user only, so the name needs no private folder and a
// connected peer is one of this user's processes.
std::optional<QString> socketAddress(const QString& name, const QString&)
{
    return name;
}

bool peerIsThisUser(qintptr)
{
    return true;
}
}
