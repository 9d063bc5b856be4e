/*
 * Keeps two records in step: the user's choice in the preferences and the session's own autostart
 * entry. Autostart counts as on only when both agree.
 */
#include "core/autostartsetting.h"

#include "core/sharepreferenceutils.h"
#include "platform/sessionautostart.h"

#include <QDir>

AutostartSetting::AutostartSetting(
    SharePreferenceUtils& prefs, SessionAutostart& autostart, QString program, QString dataDir)
    : m_prefs(prefs)
    , m_autostart(autostart)
    , m_program(std::move(program))
    , m_dataDir(std::move(dataDir))
{
}

bool AutostartSetting::isEnabled()
{
    return m_prefs.getBool(SettingsKeys::kStartWithSession, false) && m_autostart.isEnabled();
}

bool AutostartSetting::setEnabled(bool enabled)
{
    // The entry is changed first, so a failure here leaves the stored choice untouched.
    const bool changed = enabled ? m_autostart.enable(m_program, arguments()) : m_autostart.disable();
    if (!changed)
        return false;
    if (m_prefs.setBool(SettingsKeys::kStartWithSession, enabled))
        return true;
    // An entry the setting does not know of would start the program unasked.
    if (enabled)
        m_autostart.disable();
    return false;
}

QStringList AutostartSetting::arguments() const
{
    QStringList arguments { QStringLiteral("--minimized") };
    // An absolute path is needed because the session may start the program in another working
    // directory.
    if (!m_dataDir.isEmpty())
        arguments << QStringLiteral("--data-dir") << QDir(m_dataDir).absolutePath();
    return arguments;
}
