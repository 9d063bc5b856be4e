/*
 * Builds answers whose content is either bytes in memory or an open file with a size and offset.
 * The descriptor sits in a holder shared by the copies of a response, so it is closed when the
 * last copy goes, unless one has taken it out. Header fields go through one setter that keeps
 * names unique.
 */
#include "http/server/httpresponse.h"

#include "http/server/gziputils.h"

#include <unistd.h>

class HttpResponse::FileDescriptor
{
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        // Zero is a valid descriptor; only a negative one, as left by take(), means there is
        // nothing to close.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A second holder of the same number would close it twice.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int take() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

HttpResponse::HttpResponse(int status, QByteArray body, QByteArray contentType)
    : m_status(status)
    , m_body(std::move(body))
{
    if (!contentType.isEmpty())
        setHeader("content-type", std::move(contentType));
}

HttpResponse HttpResponse::refusal(int status)
{
    switch (status) {
    case 413:
        return text(413, "Payload Too Large");
    case 500:
        return text(500, "Internal Server Error");
    default:
        return text(400, "Bad Request");
    }
}

HttpResponse HttpResponse::json(QByteArray body, QByteArray contentType, int status)
{
    HttpResponse response(status, std::move(body), std::move(contentType));
    response.setCompressible(true);
    return response;
}

HttpResponse HttpResponse::text(int status, QByteArray body)
{
    return HttpResponse(status, std::move(body), "text/plain; charset=utf-8");
}

HttpResponse HttpResponse::fromFile(int fd, quint64 size, quint64 offset, int status)
{
    HttpResponse response;
    response.m_status = status;
    response.m_file = std::make_shared<FileDescriptor>(fd);
    response.m_fileSize = size;
    response.m_fileOffset = offset;
    return response;
}

void HttpResponse::setHeader(QByteArray name, QByteArray value)
{
    for (auto& field : m_headers) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0) {
            field.second = std::move(value);
            return;
        }
    }
    m_headers.append({ std::move(name), std::move(value) });
}

QByteArray HttpResponse::header(QByteArrayView name) const
{
    for (const auto& field : m_headers) {
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return field.second;
    }
    return {};
}

int HttpResponse::takeFileDescriptor() const
{
    // Only the shared holder changes, hence const: one copy taking the descriptor empties it for
    // the others too, while isFile() stays true.
    return m_file ? m_file->take() : -1;
}

void HttpResponse::compressBody()
{
    m_body = GzipUtils::compress(m_body);
    setHeader("content-encoding", "gzip");
    // Cleared so that a caller checking the flag does not compress the gzip bytes again.
    m_compressible = false;
}
