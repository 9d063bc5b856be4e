#pragma once

#include <QString>

#include <optional>

// Where the application keeps its data. Every path ends with "/".
class AppPathMgr
{
public:
    // rootOverride: the folder given by --data-dir; empty for the user's
    // application-data folder.
    explicit AppPathMgr(QString rootOverride = {});

    // Created when missing; throws std::runtime_error when that fails.
    QString getRootpath();
    QString getAppCachePath();
    QString getLogPath();
    QString getDefaultSaveDirPath();
    QString settingsFilePath();

    // The platform's application-data folder (roaming on Windows); none when
    // the system does not give one.
    static std::optional<QString> platformDataPath();

private:
    QString ensureFolder(const QString& path);
    QString m_rootOverride;
    QString m_root;
    QString m_cache;
    QString m_log;
};
