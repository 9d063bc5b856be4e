#pragma once

#include "platform/sessionautostart.h"

// The entry in the user's autostart folder ($XDG_CONFIG_HOME/autostart on
// Linux), named after the desktop entry it starts.
class QtSessionAutostart : public SessionAutostart
{
public:
    // desktopId: the installed desktop entry's name without ".desktop"; the
    // autostart entry takes the same name and icon.
    explicit QtSessionAutostart(QString desktopId);

    bool isEnabled() const override;
    bool enable(const QString& program, const QStringList& arguments) override;
    bool disable() override;

    // Where the entry lives; decided on every call, so that a changed
    // XDG_CONFIG_HOME takes effect.
    QString entryPath() const;
    // One argument of an Exec line, quoted and escaped as desktop entries
    // require.
    static QString execArgument(const QString& argument);

private:
    QString m_desktopId;
};
