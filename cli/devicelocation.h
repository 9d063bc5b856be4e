#pragma once

#include "server/transfernodewrap.h"

#include <QList>
#include <QString>

#include <memory>

// "DEVICE[:SPACE[/PATH]]" taken apart. The space follows the last colon
// before the path, so that a device named by "IP:PORT" keeps its port.
struct DeviceLocation
{
    QString device;
    bool hasSpace = false; // a colon followed the device
    QString space; // "" with hasSpace: the device's default space
    QString path; // inside the space, without a leading "/"

    static DeviceLocation parse(const QString& text);
};

// Which known node a DEVICE argument names: a node id, a unique prefix of
// one, a name, an address (IP or IP:PORT) or a connection code.
struct DeviceMatch
{
    enum class Kind { Found, NotFound, Ambiguous };
    Kind kind = Kind::NotFound;
    std::shared_ptr<TransferNodeWrap> node;
    QList<std::shared_ptr<TransferNodeWrap>> candidates; // Ambiguous
    // NotFound, when the argument is an address or a code: the address
    // ("IP" or "IP:PORT") to reach it at directly.
    QString address;

    static DeviceMatch find(const QString& device, const QList<std::shared_ptr<TransferNodeWrap>>& nodes);
};

// "IP:PORT" of a node's "http://IP:PORT".
QString hostPort(const TransferNode& node);
