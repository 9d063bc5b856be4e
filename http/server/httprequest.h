#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

// One request as a route sees it. Value type: handlers take it by value.
struct HttpRequest
{
    QByteArray method;
    // The decoded path without the query string, such as "/check".
    QString path;
    // Header fields in the order received, names as the client wrote them.
    QList<QPair<QByteArray, QByteArray>> headers;
    QHostAddress clientAddress;
    // The whole body for routes that collect it; empty for streaming routes.
    QByteArray body;

    // Value of the first field of that name, compared case-insensitively;
    // an empty array when there is none.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
};
