/*
 * Takes the user's generic data folder from Qt, reporting an empty answer as none.
 */
#include "core/apppathmgr.h"

#include <QStandardPaths>

std::optional<QString> AppPathMgr::platformDataPath()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}
