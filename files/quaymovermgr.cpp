/*
 * Finds the default save folder, creates it when needed and remembers its path; failures are
 * logged and give nullopt.
 */
#include "files/quaymovermgr.h"

#include "core/apppathmgr.h"
#include "core/logutils.h"

#include <QDir>

#include <stdexcept>

QuaymoverMgr::QuaymoverMgr(AppPathMgr& paths)
    : m_paths(paths)
{
}

std::optional<QString> QuaymoverMgr::getDefaultSaveFilepath()
{
    if (!m_defaultSavePath.isEmpty())
        return m_defaultSavePath;
    QString path;
    try {
        path = m_paths.getDefaultSaveDirPath();
    } catch (const std::exception& e) {
        LogUtils::e(QString::fromUtf8(e.what()));
        return std::nullopt;
    }
    if (!QDir(path).exists() && !QDir().mkdir(path)) {
        LogUtils::e(QStringLiteral("cannot create ") + path);
        return std::nullopt;
    }
    // Reached only when the folder is there, so after a failure the next call tries again.
    m_defaultSavePath = path;
    return m_defaultSavePath;
}
