#include "http/server/multipartformparser.h"

#include <microhttpd.h>

namespace {
// Room for one part's header lines; file content passes through without
// being gathered here.
constexpr size_t kProcessorBuffer = 16 * 1024;

MHD_Result iterate(void* cls, MHD_ValueKind, const char* key, const char* filename, const char* contentType,
    const char*, const char* data, uint64_t offset, size_t size)
{
    auto* parser = static_cast<MultipartFormParser*>(cls);
    return parser->onValue(key, filename, contentType, data, offset, size) ? MHD_YES : MHD_NO;
}

// The library's processor also takes url-encoded bodies, and reads those
// differently depending on how the body is cut into pieces (a NUL byte ends
// a value or not); a form route takes multipart forms only.
bool isMultipartForm(MHD_Connection* connection)
{
    const char* type = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_TYPE);
    return type && QByteArray(type).trimmed().toLower().startsWith("multipart/form-data");
}
}

MultipartFormParser::MultipartFormParser(MHD_Connection* connection, int maxParts, qint64 maxFieldBytes)
    : m_processor(isMultipartForm(connection)
            ? MHD_create_post_processor(connection, kProcessorBuffer, &iterate, this)
            : nullptr)
    , m_maxParts(maxParts)
    , m_maxFieldBytes(maxFieldBytes)
{
}

MultipartFormParser::~MultipartFormParser()
{
    if (m_processor) {
        fail(400); // a request torn down mid-body: what the closing flush finds is not passed on
        MHD_destroy_post_processor(m_processor);
    }
}

std::vector<MultipartFormParser::Event> MultipartFormParser::feed(QByteArrayView chunk)
{
    if (m_processor && m_failureStatus == 0
        && MHD_post_process(m_processor, chunk.data(), size_t(chunk.size())) != MHD_YES)
        fail(400);
    return std::exchange(m_events, {});
}

std::vector<MultipartFormParser::Event> MultipartFormParser::finish()
{
    if (m_processor) {
        const bool complete = MHD_destroy_post_processor(m_processor) == MHD_YES;
        m_processor = nullptr;
        if (!complete)
            fail(400);
    }
    if (m_failureStatus == 0 && m_inPart) {
        m_events.push_back(Event { Event::Type::End, {}, {} });
        m_inPart = false;
    }
    return std::exchange(m_events, {});
}

bool MultipartFormParser::onValue(const char* key, const char* filename, const char* contentType,
    const char* data, quint64 offset, size_t size)
{
    if (m_failureStatus != 0)
        return false;
    const QByteArray name(key ? key : "");
    // The library reports each value from offset 0 on; offset 0 after some
    // bytes, or under another name, starts the next part.
    const bool newPart = !m_inPart || (offset == 0 && (m_partBytes > 0 || name != m_partName));
    if (newPart) {
        if (m_inPart)
            m_events.push_back(Event { Event::Type::End, {}, {} });
        if (++m_partCount > m_maxParts) {
            fail(413);
            return false;
        }
        HttpFormPart part;
        part.name = name;
        part.hasFilename = filename != nullptr;
        part.filename = QByteArray(filename ? filename : "");
        part.contentType = QByteArray(contentType ? contentType : "");
        m_inPart = true;
        m_partName = name;
        m_partIsFile = part.hasFilename;
        m_partBytes = 0;
        m_events.push_back(Event { Event::Type::Begin, std::move(part), {} });
    }
    if (size == 0)
        return true;
    m_partBytes += size;
    if (!m_partIsFile && qint64(m_partBytes) > m_maxFieldBytes) {
        fail(413);
        return false;
    }
    // Pieces of one part that arrive together are handed out as one.
    if (!m_events.empty() && m_events.back().type == Event::Type::Data)
        m_events.back().data.append(data, qsizetype(size));
    else
        m_events.push_back(Event { Event::Type::Data, {}, QByteArray(data, qsizetype(size)) });
    return true;
}

void MultipartFormParser::fail(int status)
{
    if (m_failureStatus == 0)
        m_failureStatus = status;
}
