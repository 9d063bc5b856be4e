/*
 * Keeps the settings as one JSON object in memory, filled from disk on first use and dumped whole
 * to the file after each set. Getters and setters run load() first, so a change joins the keys
 * already read. SPHelper adds a cached flag on top, refreshed by preload().
 */
#include "core/sharepreferenceutils.h"

#include "core/baselogutils.h"
#include "core/jsonutils.h"
#include "core/savefileutils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

SharePreferenceUtils::SharePreferenceUtils(QString filePath)
    : m_filePath(std::move(filePath))
{
}

void SharePreferenceUtils::load()
{
    if (m_loaded)
        return;
    // Set before reading, so a missing or unreadable file is not tried again on each access.
    m_loaded = true;
    SaveFileUtils::removeLeftovers(m_filePath);
    QFile file(m_filePath);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    const QByteArray content = file.readAll();
    file.close();
    if (content.isEmpty())
        return;
    auto parsed = JsonUtils::parse(std::string_view(content.constData(), size_t(content.size())));
    if (parsed.is_object()) {
        m_map = std::move(parsed);
        return;
    }
    // The store starts empty and the next write replaces the file, which
    // would lose the installation id for good: keep the old bytes aside.
    const QString aside = m_filePath + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QFile::copy(m_filePath, aside);
    BaseLogUtils::e(QStringLiteral("settings"), QStringLiteral("unreadable settings file kept as ") + aside);
}

bool SharePreferenceUtils::write()
{
    // The replacement is written beside the target, so the folder has to exist first, as on a
    // first run.
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    const std::string text = m_map.dump();
    return SaveFileUtils::replaceWhole(m_filePath, QByteArray::fromStdString(text));
}

QString SharePreferenceUtils::getString(const QString& key)
{
    load();
    const auto it = m_map.find(key.toStdString());
    // A value of another type counts as absent, since get<std::string>() would throw on it.
    if (it == m_map.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

// The new value stays in memory even when false reports that the file was not replaced.
bool SharePreferenceUtils::setString(const QString& key, const QString& value)
{
    load();
    m_map[key.toStdString()] = value.toStdString();
    return write();
}

bool SharePreferenceUtils::getBool(const QString& key, bool defaultValue)
{
    load();
    const auto it = m_map.find(key.toStdString());
    if (it == m_map.end() || !it->is_boolean())
        return defaultValue;
    return it->get<bool>();
}

bool SharePreferenceUtils::setBool(const QString& key, bool value)
{
    load();
    m_map[key.toStdString()] = value;
    return write();
}

void SPHelper::preload()
{
    m_showMultiAddressTips = m_prefs.getBool(SettingsKeys::kShowMultiAddressTips, true);
}

// Asks the store itself and leaves the cached flag as it is.
bool SPHelper::getShowMultiAddressTips()
{
    return m_prefs.getBool(SettingsKeys::kShowMultiAddressTips, true);
}

void SPHelper::setShowMultiAddressTips()
{
    m_showMultiAddressTips = false;
    m_prefs.setBool(SettingsKeys::kShowMultiAddressTips, false);
}
