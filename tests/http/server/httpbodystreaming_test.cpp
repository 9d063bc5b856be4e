/*
 * Sends raw and multipart bodies to a running engine and checks what reaches the sinks that its
 * routes return. A route looks at the request first and gives back either a finished answer or a
 * sink. The engine then feeds a form sink part by part, through begin, data and end, until onEnd
 * gives the answer or an earlier step returns one. Sinks record into m_pieces and m_log of the
 * fixture, which the tests read after the answer. Routes are added in SetUp, before a test calls
 * start().
 */
#include "http/server/httpserverengine.h"

#include "tests/support/randombytes.h"
#include "tests/support/enginefixture.h"
#include "tests/support/testutils.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

// Counts the pieces of a raw body and hashes them, awaiting between pieces.
class HashingSink : public HttpBodySink
{
public:
    // The counter belongs to the fixture, so it can still be read once the sink is gone.
    explicit HashingSink(int* pieces)
        : m_pieces(pieces)
    {
    }
    QCoro::Task<std::optional<HttpResponse>> onData(QByteArray chunk) override
    {
        // The chunk is taken by value, so the coroutine frame holds it across this suspension.
        co_await nextLoopTurn();
        ++*m_pieces;
        m_size += chunk.size();
        m_hash.addData(chunk);
        co_return std::nullopt;
    }
    QCoro::Task<HttpResponse> onEnd() override
    {
        // The answer is the byte count, a space and the MD5 in hex, so both a lost piece and a
        // reordered one change it.
        co_return HttpResponse::text(200, QByteArray::number(m_size) + ' ' + m_hash.result().toHex());
    }

private:
    int* m_pieces;
    qint64 m_size = 0;
    QCryptographicHash m_hash { QCryptographicHash::Md5 };
};

// Shared by the sink and the test that reads it. Entries are only appended, so text from several
// parts runs together in the order of arrival.
struct FormLog
{
    QList<HttpFormPart> parts;
    QByteArray text; // content of the text parts
    // Kept apart from parts, because a refused file part is still listed there while its bytes
    // must stay at 0.
    qint64 fileBytesWritten = 0;
};

// Writes file parts to a file as they arrive, after checking that an
// "apiAuth" part came first and says "ok".
class FileFormSink : public MultipartFormSink
{
public:
    FileFormSink(QString path, FormLog* log)
        : m_file(path)
        , m_log(log)
    {
    }
    QCoro::Task<std::optional<HttpResponse>> onPartBegin(HttpFormPart part) override
    {
        co_await nextLoopTurn();
        m_log->parts.append(part);
        // onPartData and onPartEnd aren't told which part they belong to, so it is remembered
        // here.
        m_current = part;
        if (part.name == "file") {
            // m_auth holds only what earlier parts delivered. A file part that comes first finds
            // it empty and is refused as well. The check precedes open(), so a refusal leaves the
            // file on disk untouched.
            if (m_auth != "ok")
                co_return HttpResponse::text(403, "refused");
            if (!m_file.open(QIODevice::WriteOnly))
                co_return HttpResponse::text(500, "cannot write");
        }
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<HttpResponse>> onPartData(QByteArray data) override
    {
        co_await nextLoopTurn();
        if (m_current.hasFilename) {
            m_file.write(data);
            m_log->fileBytesWritten += data.size();
        } else {
            m_log->text += data;
            // Appended, not assigned, since a value may arrive in more than one piece.
            if (m_current.name == "apiAuth")
                m_auth += data;
        }
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<HttpResponse>> onPartEnd() override
    {
        // Closing flushes QFile's buffer, so the test can read the full content from disk once it
        // has the answer.
        if (m_current.hasFilename)
            m_file.close();
        co_return std::nullopt;
    }
    QCoro::Task<HttpResponse> onEnd() override { co_return HttpResponse::text(200, "stored"); }

private:
    QFile m_file;
    FormLog* m_log;
    HttpFormPart m_current;
    QByteArray m_auth;
};

// Answers form failures itself, as a route with its own failure format does.
class OwnFailureSink : public FileFormSink
{
public:
    using FileFormSink::FileFormSink;
    // The status of the failure reaches the client only inside the body; the response itself is a
    // 200. That lets a test tell this answer from the engine's own.
    HttpResponse onFormFailure(int status) override
    {
        return HttpResponse::text(200, "own answer to " + QByteArray::number(status));
    }
};

const QByteArray kBoundary = "----wharflineBoundary7MA4YWxkTrZu0gW";

// A null filename, the default, leaves the attribute out and makes a text part. An empty but
// non-null one would still write filename="", because the test is isNull() and not isEmpty().
QByteArray formPart(const QByteArray& name, const QByteArray& content, const QByteArray& filename = {})
{
    QByteArray part = "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + '"';
    if (!filename.isNull())
        part += "; filename=\"" + filename + "\"\r\nContent-Type: application/octet-stream";
    // The last CRLF belongs to the delimiter that follows, not to the content, so it must not show
    // up in what the sink receives.
    return part + "\r\n\r\n" + content + "\r\n";
}

QByteArray formEnd()
{
    return "--" + kBoundary + "--\r\n";
}

// The length must cover the whole body, with its delimiters and the closing line. Callers
// therefore build the body first and pass its size().
QByteArray formHeader(qint64 length)
{
    return "POST /upload HTTP/1.1\r\nHost: t\r\nContent-Type: multipart/form-data; boundary=" + kBoundary
        + "\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n";
}

class StreamingTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        m_router.addPost(QStringLiteral("/raw"), HttpEndpoint::stream([this](HttpRequest) {
            return std::variant<HttpResponse, std::unique_ptr<HttpBodySink>>(
                std::make_unique<HashingSink>(&m_pieces));
        }));
        m_router.addPost(QStringLiteral("/upload"), HttpEndpoint::multipartForm([this](HttpRequest request) {
            using Start = std::variant<HttpResponse, std::unique_ptr<MultipartFormSink>>;
            // Returning a response in place of a sink answers the request from its headers, and no
            // FileFormSink is made.
            if (!request.header("content-type").startsWith("multipart/"))
                return Start(HttpResponse::text(200, "Not a multipart request"));
            return Start(
                std::make_unique<FileFormSink>(m_dir.filePath(QStringLiteral("upload.bin")), &m_log));
        }));
        m_router.addPost(QStringLiteral("/own"), HttpEndpoint::multipartForm([this](HttpRequest) {
            return std::variant<HttpResponse, std::unique_ptr<MultipartFormSink>>(
                std::make_unique<OwnFailureSink>(m_dir.filePath(QStringLiteral("own.bin")), &m_log));
        }));
    }

    QTemporaryDir m_dir;
    int m_pieces = 0;
    FormLog m_log;
};

TEST_F(StreamingTest, RawBodyArrivesPieceByPieceWithAwaitsBetween)
{
    start();
    const QByteArray body = randomBytes(3 * 1024 * 1024, 1);
    const auto response = fetch(RawHttpClient::request("POST", "/raw", {}, body));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body,
        QByteArray::number(body.size()) + ' '
            + QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex());
    // More than one piece shows that the body was handed over in steps and not gathered whole
    // first.
    EXPECT_GT(m_pieces, 1);
}

TEST_F(StreamingTest, MultipartFileIsWrittenAsItArrives)
{
    start();
    // The 3 extra bytes keep the size from being a multiple of a round buffer size, so a short
    // last piece is covered too.
    const QByteArray content = randomBytes(4 * 1024 * 1024 + 3, 2);
    const QByteArray body = formPart("apiAuth", "ok") + formPart("dirUri", "sd1:/photos")
        + formPart("file", content, "a.bin") + formEnd();
    const auto response = fetch(formHeader(body.size()) + body);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body, "stored");
    // An assertion, because the lines below index parts 1 and 2.
    ASSERT_EQ(m_log.parts.size(), 3);
    EXPECT_EQ(m_log.parts[1].name, "dirUri");
    EXPECT_FALSE(m_log.parts[1].hasFilename);
    EXPECT_EQ(m_log.parts[2].filename, "a.bin");
    EXPECT_TRUE(m_log.parts[2].hasFilename);
    EXPECT_EQ(m_log.text, "oksd1:/photos");
    QFile stored(m_dir.filePath(QStringLiteral("upload.bin")));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print megabytes of content on a mismatch.
    EXPECT_TRUE(stored.readAll() == content);
}

// A part's content is gathered before it goes on; what was gathered must
// reach its own part, before the next part begins, and none may be left
// behind at the end.
TEST_F(StreamingTest, GatheredContentStaysWithItsPart)
{
    start();
    const QByteArray content = randomBytes(300 * 1024 + 5, 4);
    const QByteArray body = formPart("apiAuth", "ok") + formPart("file", content, "a.bin")
        + formPart("note", "after the file") + formEnd();
    const auto response = fetch(formHeader(body.size()) + body);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body, "stored");
    // The parts around the file give "ok" and "after the file". File bytes spilling into the last
    // part, or text missing at the end, would change this string.
    EXPECT_EQ(m_log.text, "okafter the file");
    QFile stored(m_dir.filePath(QStringLiteral("upload.bin")));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_TRUE(stored.readAll() == content);
}

TEST_F(StreamingTest, RefusalStopsTheFileBeforeItsFirstByte)
{
    start();
    const QByteArray content = randomBytes(8 * 1024 * 1024, 3);
    const QByteArray body = formPart("apiAuth", "wrong") + formPart("file", content, "a.bin") + formEnd();
    auto client = connectClient();
    // The header, the token part and the first 64 KiB of the file.
    const qsizetype head = body.indexOf(content) + 64 * 1024;
    // The Content-Length announces the full body, but only the part up to head is sent, so the
    // server is left waiting for the rest.
    client->send(formHeader(body.size()) + body.left(head));
    // The sink lists the file part just before it checks the token and doesn't suspend in between,
    // so two parts mean that the refusal is decided.
    ASSERT_TRUE(waitUntil([&] { return m_log.parts.size() == 2; }));
    // The refusal is held back while the body is incomplete; nothing may arrive within these 200
    // ms.
    EXPECT_FALSE(client->readResponse(200));

    client->send(body.mid(head));
    const auto response = client->readResponse();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 403);
    // 64 KiB of file content had been sent by the time of the refusal and the rest followed, yet
    // none of it may reach onPartData.
    EXPECT_EQ(m_log.fileBytesWritten, 0);
    EXPECT_EQ(m_log.text, "wrong");
    EXPECT_EQ(m_log.parts.size(), 2);
    // The connection stays usable: the whole request was read.
    client->send(RawHttpClient::request("GET", "/hello"));
    EXPECT_TRUE(client->readResponse());
}

TEST_F(StreamingTest, FormLimitsAreEnforced)
{
    QByteArray manyParts;
    // The loop includes the limit itself, so it builds kMaxFormParts + 1 parts, one too many.
    for (int i = 0; i <= HttpServerLimits::kMaxFormParts; ++i)
        manyParts += formPart("p" + QByteArray::number(i), "v");
    const QByteArray bigField
        = formPart("apiAuth", QByteArray(HttpServerLimits::kMaxFormFieldBytes + 1, 'a'));
    start();
    for (const QByteArray& parts : { manyParts, bigField }) {
        const QByteArray body = parts + formEnd();
        const auto response = fetch(formHeader(body.size()) + body);
        ASSERT_TRUE(response);
        // FileFormSink doesn't override onFormFailure, so the status goes out as the status of the
        // response.
        EXPECT_EQ(response->status, 413);
    }
    // A big file part is not a text field.
    const QByteArray body = formPart("apiAuth", "ok")
        + formPart("file", QByteArray(HttpServerLimits::kMaxFormFieldBytes * 4, 'f'), "f.bin") + formEnd();
    const auto response = fetch(formHeader(body.size()) + body);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
}

TEST_F(StreamingTest, RouteAnswersItsOwnFormFailures)
{
    QByteArray manyParts;
    for (int i = 0; i <= HttpServerLimits::kMaxFormParts; ++i)
        manyParts += formPart("p" + QByteArray::number(i), "v");
    const struct
    {
        const char* label;
        QByteArray contentType;
        // The url-encoded body is given its length of 12, because a plain C string would end at
        // the NUL after 8 bytes. The "cut short" body ends in a delimiter without the closing
        // "--": complete by its Content-Length, but unfinished as a form.
        QByteArray body;
        // What onFormFailure is expected to receive, not the status on the wire, which is 200 in
        // each case.
        int status;
    } cases[] = {
        { "no boundary", "multipart/form-data", formPart("a", "v") + formEnd(), 400 },
        { "cut short", "multipart/form-data; boundary=" + kBoundary, formPart("a", "v") + "--" + kBoundary,
            400 },
        { "too many parts", "multipart/form-data; boundary=" + kBoundary, manyParts + formEnd(), 413 },
        // Found by the fuzzer: read as a url-encoded form, the value after the
        // NUL byte came or went with the size of the pieces the body arrived in.
        { "url-encoded", "application/x-www-form-urlencoded", QByteArray("a=1&b=dt\0coc", 12), 400 },
    };
    start();
    for (const auto& c : cases) {
        const auto response = fetch("POST /own HTTP/1.1\r\nHost: t\r\nContent-Type: " + c.contentType
            + "\r\nContent-Length: " + QByteArray::number(c.body.size()) + "\r\n\r\n" + c.body);
        ASSERT_TRUE(response) << c.label;
        EXPECT_EQ(response->status, 200) << c.label;
        EXPECT_EQ(response->body, "own answer to " + QByteArray::number(c.status)) << c.label;
    }
}

TEST_F(StreamingTest, RouteCanAnswerFromTheHeadersAlone)
{
    start();
    const auto response
        = fetch(RawHttpClient::request("POST", "/upload", { "Content-Type: application/json" }, "{}"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body, "Not a multipart request");
    // An empty log shows that no part was handed to a sink.
    EXPECT_TRUE(m_log.parts.isEmpty());
}

} // namespace
