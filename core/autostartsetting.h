#pragma once

#include <QString>
#include <QStringList>

class SessionAutostart;
class SharePreferenceUtils;

// "Start with the session" (开机自动启动): off until the user turns it on.
// On, the session starts the program hidden in the tray (--minimized), with
// the data folder of this run when one was given.
class AutostartSetting
{
public:
    // program: the executable to start; dataDir: "" for the user's default.
    AutostartSetting(
        SharePreferenceUtils& prefs, SessionAutostart& autostart, QString program, QString dataDir);

    // On when the user chose it and the session's entry is still in place
    // (the desktop's own settings can switch it off).
    bool isEnabled();
    // Writes or removes the entry, then keeps the choice. False when the
    // entry could not be changed; the setting then stays as it was.
    bool setEnabled(bool enabled);

    // The arguments of the autostart command.
    QStringList arguments() const;

private:
    SharePreferenceUtils& m_prefs;
    SessionAutostart& m_autostart;
    QString m_program;
    QString m_dataDir;
};
