/*
 * Drives one HTTP request on a curl easy handle and lets a coroutine wait for its end. run()
 * configures the handle and hands it to CurlMulti; from then on curl reports through
 * headerCallback, writeCallback and progressCallback, which store the answer, the byte counts and
 * the times the watchdog measures against. Curl's own result, a time-out and a cancellation all
 * lead to finish(), which records the first reason and resumes the waiter from the event loop.
 * outcome() turns the recorded state into an answer or an error, so it has a meaning only after
 * that.
 */
#include "http/client/curltransfer.h"

#include "http/client/certificatepin.h"
#include "http/client/curlmulti.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {
// A file part that begins past the file's start: curl reads it through
// these, relative to `base`.
struct FileTail
{
    std::FILE* file;
    qint64 base;
};

// A read error counts only when no bytes came with it, so a piece read just before the error still
// goes out. Zero bytes without an error is the end of the file, which curl takes as the end of the
// data.
size_t readTail(char* buffer, size_t size, size_t count, void* arg)
{
    std::FILE* file = static_cast<FileTail*>(arg)->file;
    const size_t got = std::fread(buffer, 1, size * count, file);
    return got == 0 && std::ferror(file) ? CURL_READFUNC_ABORT : got;
}

// curl rewinds through this when it has to send the part again. Its offsets count from the start
// of the part: with a base of 400, a seek to 0 lands on byte 400 of the file. Offsets from the
// current position or the end need no shift, because the part runs to the file's end.
int seekTail(void* arg, curl_off_t offset, int origin)
{
    auto* tail = static_cast<FileTail*>(arg);
    const off_t to = origin == SEEK_SET ? off_t(tail->base + offset) : off_t(offset);
    return fseeko(tail->file, to, origin) == 0 ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

// Called by curl when the part is freed. From curl_mime_data_cb on, this is what releases both the
// FILE and the FileTail.
void closeTail(void* arg)
{
    auto* tail = static_cast<FileTail*>(arg);
    std::fclose(tail->file);
    delete tail;
}
}

// m_multi is a plain reference and cannot tell whether its object still exists, so the life token
// is taken along for the destructor. A missing easy handle is not reported here but by
// configure().
CurlTransfer::CurlTransfer(CurlMulti& multi, TransferSetup setup)
    : m_multi(multi)
    , m_multiLife(multi.lifeToken())
    , m_setup(std::move(setup))
    , m_easy(multi.takeEasy())
{
    // Single shot, because onWatchdog() works out the next wait itself each time it fires.
    m_watchdog.setSingleShot(true);
    QObject::connect(&m_watchdog, &QTimer::timeout, [this] { onWatchdog(); });
}

CurlTransfer::~CurlTransfer()
{
    // The listener captures this object, so it goes first; a later cancellation must not reach a
    // destroyed transfer.
    if (m_setup.cancelToken)
        m_setup.cancelToken->setListener({});
    if (m_multiLife.expired()) {
        curl_easy_cleanup(m_easy);
    } else {
        // A transfer destroyed while still running has to leave the multi handle before its easy
        // handle is given back, or curl would go on calling into this object.
        if (!m_done)
            m_multi.remove(this);
        m_multi.giveBack(m_easy);
    }
    // curl only borrows the form and the header list, so they are freed last, after the handle has
    // stopped using them. Freeing the form also runs closeTail for its file tails. Both calls
    // accept null.
    curl_mime_free(m_mime);
    curl_slist_free_all(m_headers);
}

// Failures before the start go through finish() too, so the caller gets them as an ordinary
// outcome. m_done is then already set, await_ready() returns true and the coroutine goes on
// without suspending; the resume that finish() queued has no waiter to wake.
CurlTransfer::Awaiter CurlTransfer::run()
{
    // Every time stored later is in milliseconds since this moment, so the clock starts before any
    // callback can run.
    m_clock.start();
    if (m_setup.cancelToken && m_setup.cancelToken->isCancelled()) {
        finish(CURLE_ABORTED_BY_CALLBACK, HttpErrorKind::Cancel);
        return Awaiter { this };
    }
    if (!configure()) {
        finish(CURLE_FAILED_INIT, HttpErrorKind::Local, m_localError);
        return Awaiter { this };
    }
    if (m_setup.cancelToken) {
        // The flag makes the next progressCallback stop the transfer from inside curl, while the
        // queued abort() ends it even if curl has nothing to do. Whichever comes second finds
        // m_done set and does nothing.
        m_setup.cancelToken->setListener([this] {
            m_cancelRequested = true;
            // Cancelling may happen inside one of our curl callbacks, where
            // the handle must not be removed.
            QMetaObject::invokeMethod(
                &m_watchdog, [this] { abort(HttpErrorKind::Cancel, QStringLiteral("cancelled")); },
                Qt::QueuedConnection);
        });
    }
    if (!m_multi.add(this)) {
        finish(CURLE_FAILED_INIT, HttpErrorKind::Local, QStringLiteral("curl_multi_add_handle failed"));
        return Awaiter { this };
    }
    if (m_setup.sendTimeoutMs > 0)
        armWatchdog(m_setup.sendTimeoutMs);
    return Awaiter { this };
}

bool CurlTransfer::configure()
{
    if (!m_easy) {
        m_localError = QStringLiteral("curl_easy_init failed");
        return false;
    }
    const HttpClientRequest& request = m_setup.request;
    // Lets code that holds only the easy handle get back to this object with CURLINFO_PRIVATE.
    curl_easy_setopt(m_easy, CURLOPT_PRIVATE, this);
    // curl copies this string, so the temporary may go. The error buffer below is not copied and
    // has to stay in place while the handle can write to it.
    curl_easy_setopt(m_easy, CURLOPT_URL, request.url.toUtf8().constData());
    curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, m_errorBuffer);
    // Without this curl may use SIGALRM to end a slow name lookup, which a program with several
    // threads cannot take.
    curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    // Peers are on the local network; a proxy from the environment would
    // only get in the way.
    curl_easy_setopt(m_easy, CURLOPT_PROXY, "");
    if (request.pinnedCertificate) {
        // Over plain HTTP no certificate is ever shown, so the pin would never be checked. The
        // request fails here, before anything is sent.
        if (!request.url.startsWith(QLatin1String("https:"))) {
            m_localError = QStringLiteral("a pinned request goes over TLS only: ") + request.url;
            return false;
        }
        // Kept as a member because failureOutcome() asks it after the transfer whether it refused
        // the peer.
        m_pin = std::make_unique<CertificatePin>(m_easy, *request.pinnedCertificate);
        if (!m_pin->apply()) {
            m_localError = QStringLiteral("this curl cannot check a pinned certificate");
            return false;
        }
    }
    // With 0 curl's own default connect time-out stays in force.
    if (m_setup.connectTimeoutMs > 0)
        curl_easy_setopt(m_easy, CURLOPT_CONNECTTIMEOUT_MS, long(m_setup.connectTimeoutMs));
    if (m_setup.bufferSize > 0)
        curl_easy_setopt(m_easy, CURLOPT_BUFFERSIZE, m_setup.bufferSize);
    if (m_setup.acceptCompressed)
        curl_easy_setopt(m_easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &CurlTransfer::headerCallback);
    curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &CurlTransfer::writeCallback);
    curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_XFERINFOFUNCTION, &CurlTransfer::progressCallback);
    curl_easy_setopt(m_easy, CURLOPT_XFERINFODATA, this);
    // Progress calls are off by default. They are needed even when nobody asked for onSend:
    // progressCallback also finds out when the request has gone out and carries out a
    // cancellation.
    curl_easy_setopt(m_easy, CURLOPT_NOPROGRESS, 0L);

    // Servers that do not answer "100 Continue" would cost a second per
    // large body.
    m_headers = curl_slist_append(m_headers, "Expect:");
    for (const auto& [name, value] : request.headers) {
        // "Name;" is curl's way to send a header with an empty value.
        const QByteArray line = value.isEmpty() ? name + ';' : name + ": " + value;
        m_headers = curl_slist_append(m_headers, line.constData());
    }
    curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headers);

    if (!m_setup.parts.isEmpty()) {
        if (!configureMultipart())
            return false;
        // The form already makes this a POST; CURLOPT_CUSTOMREQUEST only changes the method's name
        // on the wire and leaves the body handling alone.
        if (request.method != "POST")
            curl_easy_setopt(m_easy, CURLOPT_CUSTOMREQUEST, request.method.constData());
    } else if (request.method == "GET" && request.body.isEmpty()) {
        curl_easy_setopt(m_easy, CURLOPT_HTTPGET, 1L);
    } else {
        // The size is given explicitly because curl would otherwise measure the body with strlen
        // and stop at the first zero byte. Requests with an empty body and a method other than GET
        // come here too and send a body of length 0.
        curl_easy_setopt(m_easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        // curl does not copy this body. It points into m_setup, which lives as long as the
        // transfer; a local copy would be gone before curl reads it.
        curl_easy_setopt(m_easy, CURLOPT_POSTFIELDS, request.body.constData());
        if (request.method != "POST")
            curl_easy_setopt(m_easy, CURLOPT_CUSTOMREQUEST, request.method.constData());
    }
    return true;
}

// Builds the form part by part. On false m_mime may be half filled; the destructor frees it with
// the parts already added.
bool CurlTransfer::configureMultipart()
{
    m_mime = curl_mime_init(m_easy);
    for (const MultipartPart& source : std::as_const(m_setup.parts)) {
        curl_mimepart* part = curl_mime_addpart(m_mime);
        curl_mime_name(part, source.name.constData());
        if (source.isFile()) {
            const QFileInfo info(source.filePath);
            if (!info.isFile() || !info.isReadable()) {
                m_localError = QStringLiteral("cannot read ") + source.filePath;
                return false;
            }
            // Streamed from disk as curl sends it; the file is never held
            // in memory.
            if (source.fileOffset > 0) {
                std::FILE* file = std::fopen(QFile::encodeName(source.filePath).constData(), "rb");
                // An offset equal to the file size passes and gives an empty part. The null check
                // comes first so that fseeko never sees a null file. Until curl_mime_data_cb takes
                // the file over, closing it is up to this branch.
                if (!file || source.fileOffset > info.size()
                    || fseeko(file, off_t(source.fileOffset), SEEK_SET) != 0) {
                    if (file)
                        std::fclose(file);
                    m_localError = QStringLiteral("cannot read ") + source.filePath;
                    return false;
                }
                // The length is announced up front: a file of 1000 bytes with an offset of 400
                // gives a part of 600 bytes, read from byte 400 on.
                curl_mime_data_cb(part, curl_off_t(info.size() - source.fileOffset), readTail, seekTail,
                    closeTail, new FileTail { file, source.fileOffset });
            } else {
                curl_mime_filedata(part, QFile::encodeName(source.filePath).constData());
            }
            // Has to follow the calls above: curl_mime_filedata sets the file name to the local
            // one, and this replaces it. A part read through callbacks has no file name until it
            // is set here.
            const QString fileName = source.fileName.isEmpty() ? info.fileName() : source.fileName;
            curl_mime_filename(part, fileName.toUtf8().constData());
        } else {
            curl_mime_data(part, source.value.constData(), size_t(source.value.size()));
        }
        if (!source.contentType.isEmpty())
            curl_mime_type(part, source.contentType.constData());
    }
    curl_easy_setopt(m_easy, CURLOPT_MIMEPOST, m_mime);
    return true;
}

// The first call wins; later ones return at once, so a time-out that meets a cancellation cannot
// change the recorded reason. The resume is queued with m_watchdog as its context, so Qt drops it
// if the transfer is destroyed before it runs.
void CurlTransfer::finish(CURLcode code, std::optional<HttpErrorKind> forced, QString forcedText)
{
    if (m_done)
        return;
    m_done = true;
    m_code = code;
    m_forced = forced;
    m_forcedText = std::move(forcedText);
    m_watchdog.stop();
    // Resuming here could let the waiter destroy the client whose multi
    // handle is still on the stack.
    QMetaObject::invokeMethod(
        &m_watchdog,
        [this] {
            // m_waiter is cleared before the resume, because the resumed coroutine may destroy
            // this transfer and no member may be touched afterwards.
            if (m_waiter)
                std::exchange(m_waiter, {}).resume();
        },
        Qt::QueuedConnection);
}

// Runs from the event loop, by the watchdog or the queued cancellation, since the handle may not
// be removed inside a curl callback. It is removed before finish() so that curl no longer calls
// back into an ended transfer.
void CurlTransfer::abort(HttpErrorKind kind, QString text)
{
    if (m_done)
        return;
    m_multi.remove(this);
    finish(CURLE_ABORTED_BY_CALLBACK, kind, std::move(text));
}

HttpErrorKind CurlTransfer::classify(CURLcode code, bool connected, bool requestSent)
{
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        if (!connected)
            return HttpErrorKind::ConnectTimeout;
        return requestSent ? HttpErrorKind::ReceiveTimeout : HttpErrorKind::SendTimeout;
    // The code curl gives when progressCallback returns 1.
    case CURLE_ABORTED_BY_CALLBACK:
        return HttpErrorKind::Cancel;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    // No connection worth the name: the handshake failed or the peer's
    // certificate was refused.
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
        return HttpErrorKind::ConnectFailed;
    default:
        return HttpErrorKind::Other;
    }
}

HttpOutcome CurlTransfer::outcome() const
{
    HttpOutcome outcome = failureOutcome();
    // Kept on failures too: a download that broke off still names the
    // version it was getting.
    outcome.headers = m_answerHeaders;
    if (outcome.error)
        return outcome;
    outcome.status = m_status;
    outcome.reasonPhrase = m_reasonPhrase;
    outcome.body = m_body;
    return outcome;
}

// The order matters: the specific reasons come before curl's code. When writeCallback refuses
// data, curl knows only a write error, and when the pin refuses a peer, only a failed connection;
// m_tooLarge, m_pin and m_localError say why. The status is looked at last, once the transfer
// itself went well: a 404 becomes a BadResponse with the text "HTTP 404 Not Found".
HttpOutcome CurlTransfer::failureOutcome() const
{
    if (m_forced) {
        // The text is empty when the token was already cancelled before the start.
        const QString text = m_forcedText.isEmpty() ? QStringLiteral("aborted") : m_forcedText;
        return HttpOutcome::failure(HttpError { *m_forced, text });
    }
    if (m_tooLarge) {
        return HttpOutcome::failure(HttpError {
            HttpErrorKind::TooLarge, QStringLiteral("answer larger than %1 bytes").arg(m_setup.bodyLimit) });
    }
    if (m_pin && m_pin->refused()) {
        return HttpOutcome::failure(HttpError {
            HttpErrorKind::ConnectFailed, QStringLiteral("the peer's certificate is not the pinned one") });
    }
    if (m_code != CURLE_OK) {
        if (!m_localError.isEmpty())
            return HttpOutcome::failure(HttpError { HttpErrorKind::Local, m_localError });
        const QString text = m_errorBuffer[0] ? QString::fromUtf8(m_errorBuffer)
                                              : QString::fromUtf8(curl_easy_strerror(m_code));
        return HttpOutcome::failure(HttpError { classify(m_code, connectedAtUs() > 0, m_requestSent), text });
    }
    if (!statusIsAnswer()) {
        HttpError error { HttpErrorKind::BadResponse,
            QStringLiteral("HTTP %1 %2").arg(m_status).arg(m_reasonPhrase), m_status, m_reasonPhrase };
        return HttpOutcome::failure(std::move(error));
    }
    return {};
}

curl_off_t CurlTransfer::connectedAtUs() const
{
    curl_off_t us = 0;
    curl_easy_getinfo(m_easy, CURLINFO_CONNECT_TIME_T, &us);
    // A reused connection has no connect time of its own: it is in place
    // once the request starts going out.
    if (us <= 0)
        curl_easy_getinfo(m_easy, CURLINFO_PRETRANSFER_TIME_T, &us);
    return us;
}

// The send time-out counts from the connection (curl's own connect
// time-out covers the time before) or the last byte that went out; the
// receive time-out from the request's end or the last byte that came in.
void CurlTransfer::onWatchdog()
{
    if (m_done)
        return;
    const qint64 now = m_clock.elapsed();
    qint64 limit = 0;
    qint64 since = 0;
    if (!m_requestSent) {
        const curl_off_t connectUs = connectedAtUs();
        if (connectUs <= 0) {
            // Not connected yet, so the send time-out has not begun to count. The wait starts
            // over, and curl's connect time-out ends a connection that never comes.
            armWatchdog(m_setup.sendTimeoutMs);
            return;
        }
        limit = m_setup.sendTimeoutMs;
        since = std::max(m_lastSendMs, qint64(connectUs / 1000));
    } else {
        limit = m_setup.receiveTimeoutMs;
        // With receiveTimeoutCoversBody the starting point stays fixed: a request sent at 200 ms
        // with a limit of 30000 must be done by 30200. Otherwise each received piece moves it
        // forward.
        since
            = m_setup.receiveTimeoutCoversBody ? m_requestSentMs : std::max(m_lastReceiveMs, m_requestSentMs);
    }
    if (limit <= 0)
        return;
    const qint64 idle = now - since;
    // Bytes only update the stored times and do not restart the timer, so it may fire early. With
    // a limit of 5000 and the last byte at 3000, firing at 5000 finds 2000 ms idle and waits 3000
    // more.
    if (idle < limit) {
        armWatchdog(limit - idle);
        return;
    }
    const QString text
        = QStringLiteral("%1 time-out of %2 ms").arg(m_requestSent ? "receive" : "send").arg(limit);
    abort(m_requestSent ? HttpErrorKind::ReceiveTimeout : HttpErrorKind::SendTimeout, text);
}

void CurlTransfer::armWatchdog(qint64 ms)
{
    m_watchdog.start(int(std::max<qint64>(ms, 1)));
}

// Switches the watchdog from the send to the receive time-out, once per transfer. Without a
// receive time-out it is stopped, or the send time-out would still be pending.
void CurlTransfer::markRequestSent()
{
    if (m_requestSent)
        return;
    m_requestSent = true;
    m_requestSentMs = m_clock.elapsed();
    if (m_setup.receiveTimeoutMs > 0)
        armWatchdog(m_setup.receiveTimeoutMs);
    else
        m_watchdog.stop();
}

void CurlTransfer::markReceived()
{
    // An answer may come before the body has gone out in full.
    markRequestSent();
    m_lastReceiveMs = m_clock.elapsed();
}

// curl passes one header line per call. Returning anything but the full length would make it stop
// the transfer.
size_t CurlTransfer::headerCallback(char* data, size_t size, size_t count, void* self)
{
    auto* transfer = static_cast<CurlTransfer*>(self);
    const size_t length = size * count;
    transfer->markReceived();
    const QByteArray line = QByteArray(data, qsizetype(length)).trimmed();
    if (line.startsWith("HTTP/")) {
        // "HTTP/1.1 404 Not Found"; HTTP/2 has no reason phrase. Interim
        // answers (100 Continue) are replaced by the final one.
        const QList<QByteArray> words = line.split(' ');
        transfer->m_status = words.size() > 1 ? words[1].toInt() : 0;
        // For "HTTP/1.1 404 Not Found" this is 8 + 3 + 2 = 13, where "Not Found" begins, spaces in
        // the phrase included. Without a third word it is the line's end, which gives an empty
        // phrase.
        const qsizetype reasonAt = words.size() > 2 ? words[0].size() + words[1].size() + 2 : line.size();
        transfer->m_reasonPhrase = QString::fromUtf8(line.mid(reasonAt));
        transfer->m_answerHeaders.clear();
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        // Names are stored in lower case, and HttpClient compares them as such, for example with
        // "content-length". The blank line that ends the headers has no colon and is skipped.
        transfer->m_answerHeaders.append(
            { line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed() });
    }
    return length;
}

size_t CurlTransfer::writeCallback(char* data, size_t size, size_t count, void* self)
{
    auto* transfer = static_cast<CurlTransfer*>(self);
    const size_t length = size * count;
    transfer->markReceived();
    // The body of an error status is not the content asked for.
    if (!transfer->statusIsAnswer())
        return length;
    const qint64 limit = transfer->m_setup.bodyLimit;
    // A piece that would cross the limit is refused whole: with a limit of 100 and 90 received, 20
    // more bytes stop the transfer and none of them is kept. Exactly 100 passes. The check
    // precedes onBodyStart, so a first piece that is too large does not start the body at all.
    if (limit > 0 && transfer->m_received + qint64(length) > limit) {
        transfer->m_tooLarge = true;
        return 0;
    }
    if (!transfer->m_bodyStarted) {
        transfer->m_bodyStarted = true;
        if (transfer->m_setup.onBodyStart
            && !transfer->m_setup.onBodyStart(transfer->m_status, transfer->m_answerHeaders)) {
            transfer->m_localError = QStringLiteral("cannot take the answer");
            return 0;
        }
    }
    if (transfer->m_setup.bodySink) {
        if (!transfer->m_setup.bodySink(data, length)) {
            transfer->m_localError = QStringLiteral("cannot write the received data");
            return 0;
        }
    } else {
        transfer->m_body.append(data, qsizetype(length));
    }
    transfer->m_received += qint64(length);
    if (transfer->m_setup.onReceive) {
        curl_off_t total = -1;
        // Stays or becomes -1 when the peer announced no length, and is passed on as -1.
        curl_easy_getinfo(transfer->m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
        transfer->m_setup.onReceive(transfer->m_received, total >= 0 ? qint64(total) : -1);
    }
    return length;
}

// curl calls this often while data moves and about once a second otherwise. Only a changed byte
// count moves m_lastSendMs, so calls without progress do not put off the send time-out.
int CurlTransfer::progressCallback(void* self, curl_off_t, curl_off_t, curl_off_t ulTotal, curl_off_t ulNow)
{
    auto* transfer = static_cast<CurlTransfer*>(self);
    if (ulNow != transfer->m_sent) {
        transfer->m_sent = ulNow;
        transfer->m_lastSendMs = transfer->m_clock.elapsed();
        if (transfer->m_setup.onSend)
            transfer->m_setup.onSend(qint64(ulNow), ulTotal > 0 ? qint64(ulTotal) : -1);
    }
    if (!transfer->m_requestSent) {
        bool sent = false;
        if (ulTotal > 0) {
            // With a body of known size the request is out when its last byte is. Without one
            // there is nothing to count, and the time at which curl was ready to send the request
            // stands in for it.
            sent = ulNow >= ulTotal;
        } else {
            curl_off_t pretransferUs = 0;
            curl_easy_getinfo(transfer->m_easy, CURLINFO_PRETRANSFER_TIME_T, &pretransferUs);
            sent = pretransferUs > 0;
        }
        if (sent)
            transfer->markRequestSent();
    }
    return transfer->m_cancelRequested ? 1 : 0;
}
