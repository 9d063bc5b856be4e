#pragma once

#include "tests/support/rawhttpclient.h"

#include <QHostAddress>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <optional>

// Requests to a registry on 127.0.0.x, and reading its database file back
// the way an operator would.
struct RegistryClient
{
    QHostAddress address;
    quint16 port = 0;
    // The address requests come from; the system picks one when null.
    QHostAddress source = {};

    std::optional<RawHttpResponse> post(
        const QByteArray& path, const QByteArray& body, const QList<QByteArray>& headerLines = {}) const;
    std::optional<RawHttpResponse> get(
        const QByteArray& path, const QList<QByteArray>& headerLines = {}) const;
    // The envelope of a JSON route's answer; a discarded value when the answer
    // is not HTTP 200 with a JSON body.
    nlohmann::ordered_json call(const QByteArray& path, const nlohmann::ordered_json& body,
        const QList<QByteArray>& headerLines = {}) const;

private:
    std::optional<RawHttpResponse> fetch(const QByteArray& bytes) const;
};

nlohmann::ordered_json nodeInfo(
    const QString& uuid, const QString& ip, int port, const std::optional<QString>& nodeKey = std::nullopt);

// A read-only connection of its own to the database file.
class DatabaseReader
{
public:
    explicit DatabaseReader(const QString& filePath);
    ~DatabaseReader();
    // The first column of every row of the statement.
    QVariantList column(const QString& statement) const;

private:
    QString m_name;
};
