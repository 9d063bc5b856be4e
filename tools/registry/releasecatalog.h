#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The releases the operator offers, from a JSON file they edit by hand:
// an array of {"platform", "versionCode", "versionName", "url", "sha256",
// "infos", "forceUpdate"}. The file is read again whenever its time or size
// changes, so an edit takes effect without a restart. Entries that lack a
// platform, an integer version code or a url are left out (and logged).
class ReleaseCatalog
{
public:
    struct Release
    {
        QString platform;
        qint64 versionCode = 0;
        QString versionName;
        QString url;
        QString sha256;
        QString infos;
        bool forceUpdate = false;
    };

    explicit ReleaseCatalog(QString filePath);

    // The release with the highest version code for the platform.
    std::optional<Release> newest(const QString& platform);

private:
    void reloadIfChanged();

    QString m_filePath;
    QDateTime m_loadedModified;
    qint64 m_loadedSize = -1;
    QList<Release> m_releases;
};
