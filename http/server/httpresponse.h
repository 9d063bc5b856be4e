#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <memory>

// One answer: a status, header fields and either an in-memory body or an
// open file sent straight from its descriptor (sendfile, no copy).
// Copyable; copies share the file descriptor, which the server closes
// after sending.
class HttpResponse
{
public:
    HttpResponse() = default;
    HttpResponse(int status, QByteArray body, QByteArray contentType);

    // A JSON body; compressed with gzip when the client accepts it.
    static HttpResponse json(QByteArray body, QByteArray contentType, int status = 200);
    static HttpResponse text(int status, QByteArray body);
    // The server's own plain-text refusal: 413, 500, or 400 for any other
    // status.
    static HttpResponse refusal(int status);
    // Takes ownership of fd. Sends size bytes from offset; "content-length"
    // is set from size. Never compressed.
    static HttpResponse fromFile(int fd, quint64 size, quint64 offset = 0, int status = 200);

    int status() const { return m_status; }
    const QByteArray& body() const { return m_body; }
    const QList<QPair<QByteArray, QByteArray>>& headers() const { return m_headers; }
    // Adds a field; a field of the same name (any case) is replaced.
    void setHeader(QByteArray name, QByteArray value);
    QByteArray header(QByteArrayView name) const;

    bool compressible() const { return m_compressible; }
    void setCompressible(bool compressible) { m_compressible = compressible; }

    bool isFile() const { return m_file != nullptr; }
    quint64 fileSize() const { return m_fileSize; }
    quint64 fileOffset() const { return m_fileOffset; }
    // Hands the descriptor to the caller (once); -1 afterwards.
    int takeFileDescriptor() const;

    // Replaces the body with its gzip form and marks it so.
    void compressBody();

private:
    class FileDescriptor;

    int m_status = 200;
    QByteArray m_body;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    bool m_compressible = false;
    std::shared_ptr<FileDescriptor> m_file;
    quint64 m_fileSize = 0;
    quint64 m_fileOffset = 0;
};
