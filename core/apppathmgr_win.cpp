/*
 * Asks the Windows shell for the roaming data folder and copies it into a QString.
 */
#include "core/apppathmgr.h"

#include <shlobj.h>
#include <windows.h>

// The roaming application-data known folder.
std::optional<QString> AppPathMgr::platformDataPath()
{
    PWSTR path = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &path))) {
        // The shell wants this freed even after a failure.
        CoTaskMemFree(path);
        return std::nullopt;
    }
    const QString result = QString::fromWCharArray(path);
    CoTaskMemFree(path);
    return result;
}
