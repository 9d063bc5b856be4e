#pragma once

#include <QString>
#include <QStringList>

// Starting the program when the user's session starts: an XDG autostart
// entry on Linux desktops. Only the program's own entry is touched.
class SessionAutostart
{
public:
    virtual ~SessionAutostart() = default;

    // True when the session will start the program: the entry exists and
    // the desktop's own switch has not turned it off.
    virtual bool isEnabled() const = 0;
    // Writes the entry for program with its arguments. False when it could
    // not be written.
    virtual bool enable(const QString& program, const QStringList& arguments) = 0;
    // Removes the entry; true also when there was none.
    virtual bool disable() = 0;
};
