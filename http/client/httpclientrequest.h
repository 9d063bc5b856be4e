#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <utility>

// One request as the client sends it. A request interceptor may change any
// of it before it goes out.
struct HttpClientRequest
{
    QByteArray method = QByteArrayLiteral("GET");
    // Absolute, or a path appended to the client's base URL.
    QString url;
    QList<std::pair<QByteArray, QByteArray>> headers = {};
    QByteArray body = {};
    // The most body bytes the answer may have; 0 for the client's own
    // limit (none for downloads into a file). A peer can send without end,
    // and an answer read into memory must not take the process's memory
    // with it.
    qint64 answerLimit = 0;
    // Downloads: the size the file was listed with; -1 when not known.
    qint64 listedSize = -1;
    // The certificate an https server must present, as the lower-case hex
    // of its SHA-256; any other is refused during the handshake. A request
    // with a pin is never sent in clear.
    std::optional<QByteArray> pinnedCertificate = std::nullopt;

    static HttpClientRequest get(QString url);
    // A JSON object body, compact UTF-8.
    static HttpClientRequest postJson(QString url, const nlohmann::ordered_json& body);
    // The same with the body already printed.
    static HttpClientRequest postJsonText(QString url, QByteArray body);

    // Replaces a header of the same name (case-insensitive).
    void setHeader(const QByteArray& name, const QByteArray& value);
    QByteArray header(const QByteArray& name) const;
};

// One part of a multipart form: a text value, or a file streamed from disk.
struct MultipartPart
{
    QByteArray name;
    QByteArray value;
    QString filePath;
    QByteArray contentType;
    // The name the receiver sees; "" for the last component of filePath.
    QString fileName = {};
    // A file part sends the file from this byte on.
    qint64 fileOffset = 0;

    static MultipartPart text(QByteArray name, QByteArray value);
    // The part's file name is the last component of the path unless
    // fileName is set.
    static MultipartPart file(QByteArray name, QString filePath,
        QByteArray contentType = QByteArrayLiteral("application/octet-stream"));
    bool isFile() const { return !filePath.isEmpty(); }
};

// (done, total); total is -1 when the size is not known.
using ProgressCallback = std::function<void(qint64 done, qint64 total)>;
using RequestInterceptor = std::function<void(HttpClientRequest& request)>;
