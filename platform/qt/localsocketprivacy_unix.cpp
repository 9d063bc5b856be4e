#include "platform/qt/localsocketprivacy.h"

#include <QDir>
#include <QFile>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A folder of this user's that nobody else can enter: existing ones must be
// real folders (not links), owned by us, with no rights for others.
bool isPrivateFolder(const QByteArray& path)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// Not a shared folder such as /tmp: another user could make our folder
// there first and keep us from listening.
std::optional<QByteArray> privateFolder(const QString& ownFolder)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && isPrivateFolder(runtime))
        return runtime;
    if (ownFolder.isEmpty())
        return std::nullopt;
    const QByteArray own = QFile::encodeName(QDir::cleanPath(ownFolder));
    if (::mkdir(own.constData(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    if (!isPrivateFolder(own))
        return std::nullopt;
    return own;
}
}

namespace LocalSocketPrivacy {
std::optional<QString> socketAddress(const QString& name, const QString& ownFolder)
{
    const std::optional<QByteArray> folder = privateFolder(ownFolder);
    if (!folder)
        return std::nullopt;
    return QFile::decodeName(*folder) + QLatin1Char('/') + name;
}

bool peerIsThisUser(qintptr descriptor)
{
    struct ucred credentials
    {
    };
    socklen_t length = sizeof(credentials);
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}
}
