/*
 * Turns the client's calls into transfers: each request method fills a TransferSetup through
 * makeSetup() and awaits perform(), which runs it as a CurlTransfer on the shared CurlMulti.
 * send() and upload() get the answer's body in memory, while the downloads stream it to disk
 * through callbacks. Those callbacks refer to locals of the waiting coroutine, which stay alive
 * until perform() has returned. FileBodyLimit stops a file's body that outgrows its listed size,
 * and its judge() must see the outcome before anyone tests it for success.
 */
#include "http/client/httpclient.h"

#include "http/client/curlmulti.h"
#include "http/client/curltransfer.h"
#include "core/partfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {
// 512 KiB instead of curl's 16 KiB: ~25 % more throughput on big bodies.
constexpr long kDownloadBufferSize = 512 * 1024;

// A file's answer held to the size the file was listed with, when the
// answer does not announce a length of its own (curl holds an answer to
// the length it announces; an honest peer whose file grew since the
// listing announces the new one).
class FileBodyLimit
{
public:
    explicit FileBodyLimit(qint64 listedSize)
        : m_listedSize(listedSize)
    {
    }

    // At the answer's start, with the part of the file the body should
    // hold.
    void begin(const HttpHeaders& headers, qint64 expected)
    {
        // Works because CurlTransfer stores header names in lower case.
        const bool announced = std::any_of(headers.begin(), headers.end(),
            [](const auto& header) { return header.first == "content-length"; });
        // A limit of 0 means none, so a file listed as empty gets a limit of 1 instead. A negative
        // listed size means there is nothing to hold the answer to.
        if (m_listedSize >= 0 && !announced)
            m_limit = std::max<qint64>(expected, 1);
    }
    // False once the body runs past the limit; nothing of that piece may
    // be kept.
    bool take(size_t size)
    {
        // With a limit of 600 and 500 taken, a piece of 200 is refused whole and m_taken stays at
        // 500.
        if (m_limit > 0 && m_taken + qint64(size) > m_limit) {
            m_exceeded = true;
            return false;
        }
        m_taken += qint64(size);
        return true;
    }
    // The outcome, with the limit's error when it stopped the body.
    HttpOutcome judge(HttpOutcome outcome) const
    {
        // Replaces the error already there: a refused piece makes the body sink return false,
        // which the transfer reports as a failure to write.
        if (m_exceeded) {
            outcome.error = HttpError { HttpErrorKind::TooLarge,
                QStringLiteral("answer larger than the listed %1 bytes").arg(m_listedSize) };
        }
        return outcome;
    }

    qint64 listedSize() const { return m_listedSize; }

private:
    qint64 m_listedSize;
    qint64 m_limit = 0;
    qint64 m_taken = 0;
    bool m_exceeded = false;
};
}

// keptConnections is read from m_options, since the parameter has been moved from; m_options
// therefore has to be declared before m_multi.
HttpClient::HttpClient(HttpClientOptions options, RequestInterceptor interceptor)
    : m_options(std::move(options))
    , m_interceptor(std::move(interceptor))
    , m_multi(std::make_unique<CurlMulti>(m_options.keptConnections))
{
}

HttpClient::~HttpClient() = default;

// Absolute URLs pass unchanged. Otherwise a base ending in "/" and a path "/a//b" join to "//a//b"
// after the host and come out as "/a/b".
QString HttpClient::resolveUrl(const QString& url) const
{
    if (url.startsWith(QLatin1String("http:")) || url.startsWith(QLatin1String("https:")))
        return url;
    QString joined = m_options.baseUrl + url;
    const qsizetype schemeEnd = joined.indexOf(QLatin1String("://"));
    // Starts behind "://", or the scheme's own slashes would be merged too.
    const qsizetype from = schemeEnd < 0 ? 0 : schemeEnd + 3;
    qsizetype at;
    // Removes one slash and searches again from the same place, so longer runs shrink to a single
    // slash as well.
    while ((at = joined.indexOf(QLatin1String("//"), from)) >= 0)
        joined.remove(at, 1);
    return joined;
}

TransferSetup HttpClient::makeSetup(HttpClientRequest request) const
{
    // The interceptor sees the URL as the caller gave it and may change it, since it is resolved
    // only afterwards. Limits and listed sizes are read by the callers before this, so changing
    // those here has no effect.
    if (m_interceptor)
        m_interceptor(request);
    request.url = resolveUrl(request.url);
    TransferSetup setup;
    setup.request = std::move(request);
    setup.connectTimeoutMs = m_options.cTimeout;
    setup.sendTimeoutMs = m_options.sTimeout;
    setup.receiveTimeoutMs = m_options.rTimeout;
    return setup;
}

QCoro::Task<HttpOutcome> HttpClient::perform(TransferSetup setup)
{
    // Lives in this coroutine's frame until the outcome has been built, so curl's pointers to it
    // hold for the whole transfer.
    CurlTransfer transfer(*m_multi, std::move(setup));
    co_await transfer.run();
    co_return transfer.outcome();
}

QCoro::Task<HttpOutcome> HttpClient::send(HttpClientRequest request)
{
    // Read before the request is moved into makeSetup(). A request's own limit wins over the
    // client's.
    const qint64 limit = request.answerLimit > 0 ? request.answerLimit : m_options.answerLimit;
    TransferSetup setup = makeSetup(std::move(request));
    setup.bodyLimit = limit;
    setup.acceptCompressed = true;
    co_return co_await perform(std::move(setup));
}

QCoro::Task<HttpOutcome> HttpClient::download(
    HttpClientRequest request, QString targetPath, CancelToken cancelToken, ProgressCallback onReceive)
{
    PartFile part(targetPath);
    QString error;
    // Opened before the request starts, so a target that cannot be written costs no network
    // traffic.
    if (!part.open(&error))
        co_return HttpOutcome::failure(HttpError { HttpErrorKind::Local, error });
    FileBodyLimit limit(request.listedSize);
    // Unlike send(), this does not fall back to the client's limit: 0 leaves the download without
    // one.
    const qint64 answerLimit = request.answerLimit;
    TransferSetup setup = makeSetup(std::move(request));
    setup.bodyLimit = answerLimit;
    setup.receiveTimeoutCoversBody = m_options.receiveTimeoutCoversDownloads;
    setup.onBodyStart = [&limit](int, const HttpHeaders& headers) {
        limit.begin(headers, limit.listedSize());
        return true;
    };
    setup.bodySink = [&part, &limit](const char* data, size_t size) {
        // The limit is asked first, so a refused piece never reaches the file.
        return limit.take(size) && part.write(data, qint64(size));
    };
    setup.onReceive = std::move(onReceive);
    setup.cancelToken = std::move(cancelToken);
    setup.bufferSize = kDownloadBufferSize;
    HttpOutcome outcome = limit.judge(co_await perform(std::move(setup)));
    // Only a complete answer is committed to the target; a failed commit turns the success into a
    // local error.
    if (outcome.ok() && !part.commit(&error))
        co_return HttpOutcome::failure(HttpError { HttpErrorKind::Local, error });
    co_return outcome;
}

namespace {
// The first byte of a "content-range: bytes FIRST-LAST/TOTAL" answer.
qint64 rangeStart(const HttpHeaders& headers)
{
    for (const auto& [name, value] : headers) {
        if (name != "content-range" || !value.startsWith("bytes "))
            continue;
        bool ok = false;
        const qint64 first = value.mid(6, value.indexOf('-') - 6).trimmed().toLongLong(&ok);
        return ok ? first : -1;
    }
    return -1;
}
}

// Continues a kept file at offset, or rewrites it when the peer sends the whole file. No range
// header is added here: the request has to ask for the bytes from offset on itself.
QCoro::Task<HttpOutcome> HttpClient::downloadContinuing(HttpClientRequest request, QString partPath,
    qint64 offset, CancelToken cancelToken, ProgressCallback onReceive,
    std::function<void(const HttpHeaders&)> onAnswer)
{
    const auto localFailure = [](QString text) {
        return HttpOutcome::failure(HttpError { HttpErrorKind::Local, text });
    };
    QDir().mkpath(QFileInfo(partPath).path());
    QFile file(partPath);
    // ReadWrite keeps the present content, where WriteOnly alone would empty the file, and creates
    // the file if it does not exist.
    if (!file.open(QIODevice::ReadWrite))
        co_return localFailure(file.errorString());
    // Bytes past the offset are cut off. The size is checked first because resize() would lengthen
    // a shorter file and leave a gap without real data.
    if (offset < 0 || file.size() < offset || !file.resize(offset))
        co_return localFailure(QStringLiteral("the kept part is shorter than its offset"));
    bool appending = false;
    bool started = false;
    FileBodyLimit limit(request.listedSize);
    TransferSetup setup = makeSetup(std::move(request));
    setup.receiveTimeoutCoversBody = m_options.receiveTimeoutCoversDownloads;
    setup.onBodyStart = [&](int status, const HttpHeaders& headers) {
        started = true;
        appending = status == 206;
        // A range other than the one asked for would splice two pieces
        // that do not belong together.
        if (appending && rangeStart(headers) != offset)
            return false;
        // For a file listed with 1000 bytes and an offset of 400, a 206 may bring 600 bytes and a
        // full answer 1000.
        limit.begin(headers, appending ? limit.listedSize() - offset : limit.listedSize());
        // A full answer drops the kept bytes only now, when its body begins; a request that fails
        // earlier leaves them in place.
        if (!(appending || file.resize(0)) || !file.seek(appending ? offset : 0))
            return false;
        if (onAnswer)
            onAnswer(headers);
        return true;
    };
    setup.bodySink = [&file, &limit](const char* data, size_t size) {
        return limit.take(size) && file.write(data, qint64(size)) == qint64(size);
    };
    // appending is captured by reference because onBodyStart sets it only later. Progress is given
    // for the whole file: with 400 bytes kept, 100 of 600 is reported as 500 of 1000.
    setup.onReceive = [&appending, offset, onReceive = std::move(onReceive)](qint64 done, qint64 total) {
        if (!onReceive)
            return;
        const qint64 kept = appending ? offset : 0;
        onReceive(done + kept, total < 0 ? -1 : total + kept);
    };
    setup.cancelToken = std::move(cancelToken);
    setup.bufferSize = kDownloadBufferSize;
    HttpOutcome outcome = limit.judge(co_await perform(std::move(setup)));
    // An empty full answer still replaces what was kept.
    if (outcome.ok() && !started && outcome.status != 206 && !file.resize(0))
        co_return localFailure(file.errorString());
    // Done after failures too, so the bytes that did arrive are in the file for a later
    // continuation.
    if (!file.flush())
        co_return localFailure(file.errorString());
    co_return outcome;
}

QCoro::Task<HttpOutcome> HttpClient::upload(
    HttpClientRequest request, QList<MultipartPart> parts, ProgressCallback onSend, CancelToken cancelToken)
{
    // Replaces whatever method the request came with.
    request.method = QByteArrayLiteral("POST");
    const qint64 limit = request.answerLimit > 0 ? request.answerLimit : m_options.answerLimit;
    TransferSetup setup = makeSetup(std::move(request));
    setup.bodyLimit = limit;
    setup.parts = std::move(parts);
    setup.onSend = std::move(onSend);
    setup.cancelToken = std::move(cancelToken);
    co_return co_await perform(std::move(setup));
}
