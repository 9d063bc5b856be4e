#include "platform/qt/qtsessionautostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

QtSessionAutostart::QtSessionAutostart(QString desktopId)
    : m_desktopId(std::move(desktopId))
{
}

QString QtSessionAutostart::entryPath() const
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/") + m_desktopId + QStringLiteral(".desktop");
}

bool QtSessionAutostart::isEnabled() const
{
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // The session's settings switch an entry off rather than delete it.
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false")
            return false;
    }
    return true;
}

QString QtSessionAutostart::execArgument(const QString& argument)
{
    // Arguments with a reserved character go in double quotes, inside which
    // ", `, $ and \ take a backslash; the value's own escaping then doubles
    // every backslash, and % is the field code sign.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool quote = argument.isEmpty();
    for (const QChar c : argument)
        quote = quote || reserved.contains(c);
    QString text;
    for (const QChar c : argument) {
        if (quote
            && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')
                || c == QLatin1Char('\\')))
            text += QLatin1Char('\\');
        text += c;
    }
    if (quote)
        text = QLatin1Char('"') + text + QLatin1Char('"');
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return text;
}

bool QtSessionAutostart::enable(const QString& program, const QStringList& arguments)
{
    const QString path = entryPath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QStringList exec { execArgument(program) };
    for (const QString& argument : arguments)
        exec.append(execArgument(argument));
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Wharfline\n"
                                         "Comment=Move files between devices on your local network\n"
                                         "Comment[zh_CN]=在同一局域网的设备之间传输文件\n"
                                         "Icon=%1\n"
                                         "Exec=%2\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(m_desktopId, exec.join(QLatin1Char(' ')));
    QSaveFile file(path);
    // Unbuffered: a buffered write that the disk refuses fails only while
    // commit() closes the file, which it does not notice.
    const QByteArray bytes = entry.toUtf8();
    return file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && file.write(bytes) == bytes.size()
        && file.commit();
}

bool QtSessionAutostart::disable()
{
    const QString path = entryPath();
    return !QFileInfo::exists(path) || QFile::remove(path);
}
