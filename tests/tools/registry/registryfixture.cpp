/*
 * Gives registry tests two views: JSON calls over HTTP through RegistryClient, and read-only
 * queries on an SQLite file through DatabaseReader. Each request goes through fetch on a
 * connection of its own; call adds JSON on top of post, and nodeInfo builds a body that can be
 * passed to it.
 */
#include "tests/tools/registry/registryfixture.h"

#include "core/jsonutils.h"

#include <QSqlQuery>

#include <atomic>

std::optional<RawHttpResponse> RegistryClient::post(
    const QByteArray& path, const QByteArray& body, const QList<QByteArray>& headerLines) const
{
    return fetch(RawHttpClient::request("POST", path, headerLines, body));
}

std::optional<RawHttpResponse> RegistryClient::get(
    const QByteArray& path, const QList<QByteArray>& headerLines) const
{
    return fetch(RawHttpClient::request("GET", path, headerLines));
}

std::optional<RawHttpResponse> RegistryClient::fetch(const QByteArray& bytes) const
{
    RawHttpClient client;
    if (!client.connectTo(address, port, source))
        return std::nullopt;
    client.send(bytes);
    return client.readResponse();
}

nlohmann::ordered_json RegistryClient::call(
    const QByteArray& path, const nlohmann::ordered_json& body, const QList<QByteArray>& headerLines) const
{
    const std::string text = body.dump();
    const auto response = post(path, QByteArray::fromStdString(text), headerLines);
    // No answer and a status other than 200 give the same discarded value; a test that needs the
    // status uses post.
    if (!response || response->status != 200)
        return nlohmann::ordered_json::value_t::discarded;
    return JsonUtils::parse(std::string_view(response->body.constData(), size_t(response->body.size())));
}

nlohmann::ordered_json nodeInfo(
    const QString& uuid, const QString& ip, int port, const std::optional<QString>& nodeKey)
{
    nlohmann::ordered_json body;
    body["nodeUuid"] = uuid.toStdString();
    body["ipAddress"] = ip.toStdString();
    body["port"] = port;
    body["updateTimeMs"] = 1'700'000'000'000;
    body["userId"] = "";
    if (nodeKey)
        body["nodeKey"] = nodeKey->toStdString();
    return body;
}

DatabaseReader::DatabaseReader(const QString& filePath)
{
    // Qt keeps connections by name for the whole process, so each reader takes a new number;
    // reusing a name would replace another reader's connection.
    static std::atomic<int> counter = 0;
    m_name = QStringLiteral("test-reader-%1").arg(++counter);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    db.setDatabaseName(filePath);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    db.open();
}

DatabaseReader::~DatabaseReader()
{
    // The temporary handle is gone when this statement ends, as removeDatabase needs; false keeps
    // the lookup from opening a closed connection.
    QSqlDatabase::database(m_name, false).close();
    QSqlDatabase::removeDatabase(m_name);
}

QVariantList DatabaseReader::column(const QString& statement) const
{
    QSqlQuery query(QSqlDatabase::database(m_name, false));
    QVariantList values;
    // A failed statement gives an empty list, the same as one without rows.
    if (!query.exec(statement))
        return values;
    while (query.next())
        values.append(query.value(0));
    return values;
}
