// The multipart form parser, fed a body in pieces of the sizes the input
// picks, checked against the same body fed whole: how the body happens to
// arrive must not change what the routes see.
//
// The parser reads the content type (and boundary) from the library's
// connection, so each input's content type arrives as a request's header
// line on a socket pair served by a daemon without a listening socket (no
// network); the body goes straight to the parser.
//
// Input: the content type, then the limits and the pieces' seed, then the body.
#include "http/server/multipartformparser.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <microhttpd.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {
struct Input
{
    int maxParts = 0;
    qint64 maxFieldBytes = 0;
    quint32 seed = 0;
    QByteArray body;
};
const Input* current = nullptr;
bool answered = false;

MHD_Daemon* server = nullptr;
int clientEnd = -1;

// One run of the parser: its events with neighbouring data joined, as text
// to compare, and checked for the limits and the order of events.
struct Outcome
{
    QByteArray trace;
    int status = 0;
};

void mustHold(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "multipart parser: %s\n", what);
    std::abort();
}

Outcome parse(MHD_Connection* connection, const Input& input, bool inPieces)
{
    MultipartFormParser parser(connection, input.maxParts, input.maxFieldBytes);
    Outcome outcome;
    if (!parser.isValid()) {
        outcome.trace = "invalid";
        return outcome;
    }
    bool inPart = false;
    bool isFile = false;
    qint64 partBytes = 0;
    int parts = 0;
    QByteArray pendingData;
    const auto flushData = [&] {
        if (!pendingData.isEmpty())
            outcome.trace += "D" + QByteArray::number(pendingData.size()) + ":" + pendingData + "\n";
        pendingData.clear();
    };
    const auto take = [&](std::vector<MultipartFormParser::Event> events) {
        for (auto& event : events) {
            switch (event.type) {
            case MultipartFormParser::Event::Type::Begin:
                mustHold(!inPart, "a part begins inside another");
                flushData();
                inPart = true;
                isFile = event.part.hasFilename;
                partBytes = 0;
                ++parts;
                outcome.trace += "B" + event.part.name + "|" + QByteArray::number(event.part.hasFilename)
                    + "|" + event.part.filename + "|" + event.part.contentType + "\n";
                break;
            case MultipartFormParser::Event::Type::Data:
                mustHold(inPart, "data outside a part");
                partBytes += event.data.size();
                pendingData += event.data;
                break;
            case MultipartFormParser::Event::Type::End:
                mustHold(inPart, "a part ends that did not begin");
                flushData();
                inPart = false;
                outcome.trace += "E\n";
                break;
            }
            mustHold(parts <= input.maxParts, "more parts than the limit");
            mustHold(isFile || partBytes <= input.maxFieldBytes, "a text part beyond its limit");
        }
    };
    const QByteArray& body = input.body;
    if (inPieces) {
        std::minstd_rand pieces(input.seed);
        for (qsizetype at = 0; at < body.size() && parser.failureStatus() == 0;) {
            const qsizetype size
                = std::min(qsizetype(1 + pieces() % (1u << (pieces() % 12))), body.size() - at);
            take(parser.feed(QByteArrayView(body.constData() + at, size)));
            at += size;
        }
    } else if (!body.isEmpty()) {
        take(parser.feed(body));
    }
    take(parser.finish());
    flushData();
    outcome.status = parser.failureStatus();
    mustHold(outcome.status == 0 || outcome.status == 400 || outcome.status == 413, "an unknown status");
    mustHold(outcome.status != 0 || !inPart, "a finished form with a part still open");
    return outcome;
}

MHD_Result onRequest(void*, MHD_Connection* connection, const char*, const char*, const char*, const char*,
    size_t* uploadSize, void** state)
{
    if (*state == nullptr) {
        *state = connection;
        return MHD_YES;
    }
    if (*uploadSize != 0) {
        *uploadSize = 0;
        return MHD_YES;
    }
    const Outcome whole = parse(connection, *current, false);
    const Outcome pieces = parse(connection, *current, true);
    // A failure may stop a piecewise run earlier than the whole one; what
    // both report up to a failure is the same only when both succeed.
    if (whole.status == 0 && pieces.status == 0 && whole.trace != pieces.trace) {
        std::fprintf(
            stderr, "whole:\n%s\nin pieces:\n%s\n", whole.trace.constData(), pieces.trace.constData());
        mustHold(false, "the pieces changed the parts");
    }
    mustHold((whole.status == 0) == (pieces.status == 0), "the pieces changed whether the form is good");
    answered = true;
    MHD_Response* response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
    const MHD_Result queued = MHD_queue_response(connection, 200, response);
    MHD_destroy_response(response);
    return queued;
}

void reconnect()
{
    if (clientEnd >= 0)
        close(clientEnd);
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
        std::abort();
    clientEnd = ends[0];
    sockaddr_in peer {};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (MHD_add_connection(server, ends[1], reinterpret_cast<sockaddr*>(&peer), sizeof peer) != MHD_YES)
        std::abort();
}

void drain()
{
    char buffer[4096];
    while (recv(clientEnd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) { }
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    server = MHD_start_daemon(
        MHD_USE_NO_LISTEN_SOCKET, 0, nullptr, nullptr, &onRequest, nullptr, MHD_OPTION_END);
    if (!server)
        std::abort();
    reconnect();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    std::string contentType = provider.ConsumeRandomLengthString(200);
    // One header line: no line breaks, no NUL.
    std::erase_if(contentType, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
    Input input;
    input.maxParts = provider.ConsumeIntegralInRange<int>(1, 8);
    input.maxFieldBytes = provider.ConsumeIntegralInRange<qint64>(0, 4096);
    input.seed = provider.ConsumeIntegral<quint32>();
    const std::string body = provider.ConsumeRemainingBytesAsString();
    input.body = QByteArray(body.data(), qsizetype(body.size()));

    const std::string request = "POST /form HTTP/1.1\r\nHost: fuzz\r\nContent-Type: " + contentType
        + "\r\nContent-Length: 0\r\n\r\n";
    current = &input;
    answered = false;
    for (int attempt = 0; attempt < 2 && !answered; ++attempt) {
        if (attempt > 0)
            reconnect(); // the daemon closed the last one
        if (send(clientEnd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
            continue;
        for (int round = 0; round < 20 && !answered; ++round)
            MHD_run(server);
        drain();
    }
    current = nullptr;
    return 0;
}
