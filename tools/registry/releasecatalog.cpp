/*
 * Answers which release is newest for a platform from an in-memory list parsed out of a JSON file.
 * Each query first compares the file's size and modification time with those of the last load, and
 * only a difference leads to a new parse. The list is emptied before that parse, so a file that
 * has gone missing, cannot be opened or is not an array leaves nothing to offer.
 */
#include "tools/registry/releasecatalog.h"

#include "core/baselogutils.h"
#include "core/jsonutils.h"

#include <QFile>
#include <QFileInfo>

namespace {
const QString kLogTag = QStringLiteral("releases");

QString text(const nlohmann::ordered_json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// A value of the wrong type counts as missing: a versionCode of 12.0 or "12" rejects the entry,
// while a forceUpdate of 1 merely reads as false.
std::optional<ReleaseCatalog::Release> readRelease(const nlohmann::ordered_json& entry)
{
    if (!entry.is_object())
        return std::nullopt;
    const auto versionCode = entry.find("versionCode");
    if (versionCode == entry.end() || !versionCode->is_number_integer())
        return std::nullopt;
    ReleaseCatalog::Release release;
    release.platform = text(entry, "platform");
    release.versionCode = versionCode->get<qint64>();
    release.versionName = text(entry, "versionName");
    release.url = text(entry, "url");
    release.sha256 = text(entry, "sha256");
    release.infos = text(entry, "infos");
    const auto forceUpdate = entry.find("forceUpdate");
    release.forceUpdate = forceUpdate != entry.end() && forceUpdate->is_boolean() && forceUpdate->get<bool>();
    if (release.platform.isEmpty() || release.url.isEmpty())
        return std::nullopt;
    return release;
}
}

ReleaseCatalog::ReleaseCatalog(QString filePath)
    : m_filePath(std::move(filePath))
{
}

std::optional<ReleaseCatalog::Release> ReleaseCatalog::newest(const QString& platform)
{
    reloadIfChanged();
    // The strict comparison lets the first of equal codes win: with codes 3, 5, 5 the second entry
    // is returned. The caller gets a copy, since a later reload clears the list.
    const Release* best = nullptr;
    for (const Release& release : m_releases) {
        if (release.platform == platform && (!best || release.versionCode > best->versionCode))
            best = &release;
    }
    return best ? std::optional(*best) : std::nullopt;
}

void ReleaseCatalog::reloadIfChanged()
{
    const QFileInfo info(m_filePath);
    // -1 stands for a missing file and equals the initial m_loadedSize, so a file absent from the
    // start is not seen as a change.
    const qint64 size = info.exists() ? info.size() : -1;
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    if (size == m_loadedSize && modified == m_loadedModified)
        return;
    // Recorded before reading, so a file that cannot be opened or is no array is logged once and
    // not tried again until its size or time changes.
    m_loadedSize = size;
    m_loadedModified = modified;
    m_releases.clear();
    if (size < 0)
        return;

    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        BaseLogUtils::e(kLogTag, QStringLiteral("cannot read ") + m_filePath);
        return;
    }
    const QByteArray bytes = file.readAll();
    const auto json = JsonUtils::parse(std::string_view(bytes.constData(), size_t(bytes.size())));
    if (!json.is_array()) {
        BaseLogUtils::e(kLogTag, m_filePath + QStringLiteral(" is not a JSON array; no releases offered"));
        return;
    }
    for (size_t i = 0; i < json.size(); ++i) {
        if (auto release = readRelease(json[i]))
            m_releases.append(std::move(*release));
        else
            BaseLogUtils::e(kLogTag,
                QStringLiteral("%1: entry %2 left out (needs platform, integer versionCode, url)")
                    .arg(m_filePath)
                    .arg(i));
    }
}
