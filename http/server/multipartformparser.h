#pragma once

#include "http/server/multipartformsink.h"

#include <QByteArray>

#include <vector>

struct MHD_Connection;
struct MHD_PostProcessor;

// Turns a multipart/form-data body, fed piece by piece, into part events,
// with the library's post processor doing the parsing. The events of one
// piece are handed out together so that their receiver may await between
// them. Caps the number of parts and the size of the text (non-file) parts.
class MultipartFormParser
{
public:
    struct Event
    {
        enum class Type { Begin, Data, End };
        Type type;
        HttpFormPart part; // Begin only
        QByteArray data; // Data only
    };

    // Reads the content type (and boundary) from the connection's headers.
    MultipartFormParser(MHD_Connection* connection, int maxParts, qint64 maxFieldBytes);
    ~MultipartFormParser();
    MultipartFormParser(const MultipartFormParser&) = delete;
    MultipartFormParser& operator=(const MultipartFormParser&) = delete;

    // False when the body is not a multipart form (by its content type) or
    // the form is not one the parser understands.
    bool isValid() const { return m_processor != nullptr; }
    // Parses the next piece. Stops at the first failure: the events before
    // it are still returned, and failureStatus() tells what went wrong.
    std::vector<Event> feed(QByteArrayView chunk);
    // After the last piece: closes the last part; a truncated or malformed
    // body is a failure.
    std::vector<Event> finish();
    // 0 while all is well, 413 for a broken limit, 400 for a malformed body.
    int failureStatus() const { return m_failureStatus; }

    // Called by the library's iterator.
    bool onValue(const char* key, const char* filename, const char* contentType, const char* data,
        quint64 offset, size_t size);

private:
    void fail(int status);

    MHD_PostProcessor* m_processor = nullptr;
    int m_maxParts;
    qint64 m_maxFieldBytes;
    std::vector<Event> m_events;
    bool m_inPart = false;
    QByteArray m_partName;
    bool m_partIsFile = false;
    quint64 m_partBytes = 0;
    int m_partCount = 0;
    int m_failureStatus = 0;
};
