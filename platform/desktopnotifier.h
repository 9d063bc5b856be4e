#pragma once

#include <QList>
#include <QObject>
#include <QString>

// Desktop notifications with buttons. Showing one never waits; where no
// notification service runs nothing is shown and no action ever comes.
class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    struct Action
    {
        QString key; // what actionInvoked names
        QString text; // the button's label
    };

    // Answers the handle that actionInvoked names for this notification.
    virtual quint64 notify(const QString& title, const QString& body, const QList<Action>& actions) = 0;

Q_SIGNALS:
    // The user pressed one of the notification's buttons.
    void actionInvoked(quint64 handle, const QString& key);
};
