/*
 * Looks up request header fields with one shared linear search that ignores case.
 */
#include "http/server/httprequest.h"

namespace {
const QPair<QByteArray, QByteArray>* findHeader(
    const QList<QPair<QByteArray, QByteArray>>& headers, QByteArrayView name)
{
    for (const auto& field : headers) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return &field;
    }
    return nullptr;
}
}

QByteArray HttpRequest::header(QByteArrayView name) const
{
    const auto* field = findHeader(headers, name);
    // A field with an empty value looks like a missing one here; hasHeader tells them apart.
    return field ? field->second : QByteArray();
}

bool HttpRequest::hasHeader(QByteArrayView name) const
{
    return findHeader(headers, name) != nullptr;
}
