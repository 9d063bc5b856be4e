/*
 * Works out the data folder once and derives the other paths from it. The root, cache and log
 * folders are created on first request and then remembered; asking for either subfolder first
 * creates the root as well.
 */
#include "core/apppathmgr.h"

#include <QDir>

#include <stdexcept>

namespace {
QString withSlash(QString path)
{
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}
}

AppPathMgr::AppPathMgr(QString rootOverride)
    : m_rootOverride(std::move(rootOverride))
{
}

QString AppPathMgr::ensureFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        throw std::runtime_error("cannot create folder " + path.toStdString());
    return path;
}

QString AppPathMgr::getRootpath()
{
    if (m_root.isEmpty()) {
        QString root;
        if (!m_rootOverride.isEmpty()) {
            // Made absolute now, so a later change of working directory does not move a relative
            // override.
            root = QDir(m_rootOverride).absolutePath();
        } else if (auto base = platformDataPath()) {
            root = QDir(*base).absoluteFilePath(QStringLiteral("quaymover"));
        } else {
            root = QDir::current().absoluteFilePath(QStringLiteral("appdata"));
        }
        // cleanPath drops a trailing slash, so exactly one is added back. A throw leaves m_root
        // empty, and the next call tries again.
        m_root = ensureFolder(withSlash(QDir::cleanPath(root)));
    }
    return m_root;
}

QString AppPathMgr::getAppCachePath()
{
    if (m_cache.isEmpty())
        m_cache = ensureFolder(getRootpath() + QStringLiteral("cache/"));
    return m_cache;
}

QString AppPathMgr::getLogPath()
{
    if (m_log.isEmpty())
        m_log = ensureFolder(getRootpath() + QStringLiteral("log/"));
    return m_log;
}

QString AppPathMgr::getDefaultSaveDirPath()
{
    // Only composed here; unlike the cache and log folders, it is not created.
    return getRootpath() + QStringLiteral("file/");
}

QString AppPathMgr::settingsFilePath()
{
    return getRootpath() + QStringLiteral("shared_preferences.json");
}
