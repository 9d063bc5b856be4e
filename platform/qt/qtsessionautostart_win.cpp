/*
 * Keeps autostart as one value under the user's Run key: enable() writes a quoted command line
 * there, disable() removes it and isEnabled() looks for it. The desktop id plays no part in the
 * value's name.
 */
#include "platform/qt/qtsessionautostart.h"

#include <QDir>
#include <QSettings>

namespace {
const QString kRunKey
    = QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString kValueName = QStringLiteral("Wharfline");
}

// Windows starts what the user's Run key lists, one command line per value.
QtSessionAutostart::QtSessionAutostart(QString desktopId)
    : m_desktopId(std::move(desktopId))
{
}

QString QtSessionAutostart::entryPath() const
{
    return kRunKey + QLatin1Char('\\') + kValueName;
}

bool QtSessionAutostart::isEnabled() const
{
    // Presence is the whole test; the stored command line is not compared.
    return QSettings(kRunKey, QSettings::NativeFormat).contains(kValueName);
}

QString QtSessionAutostart::execArgument(const QString& argument)
{
    // An empty argument must be quoted too, or it would vanish from the joined line.
    if (!argument.isEmpty() && !argument.contains(QLatin1Char(' ')) && !argument.contains(QLatin1Char('"')))
        return argument;
    QString quoted = argument;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool QtSessionAutostart::enable(const QString& program, const QStringList& arguments)
{
    // C:/My Apps/w.exe is stored as "C:\My Apps\w.exe", quotes included, so the space does not
    // split it.
    QStringList command { execArgument(QDir::toNativeSeparators(program)) };
    for (const QString& argument : arguments)
        command.append(execArgument(argument));
    QSettings run(kRunKey, QSettings::NativeFormat);
    run.setValue(kValueName, command.join(QLatin1Char(' ')));
    run.sync();
    return run.status() == QSettings::NoError;
}

bool QtSessionAutostart::disable()
{
    QSettings run(kRunKey, QSettings::NativeFormat);
    run.remove(kValueName);
    run.sync();
    return run.status() == QSettings::NoError;
}
