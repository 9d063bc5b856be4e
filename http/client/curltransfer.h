#pragma once

#include "http/client/canceltoken.h"
#include "http/client/httpoutcome.h"
#include "http/client/httpclientrequest.h"

#include <QElapsedTimer>
#include <QTimer>

#include <curl/curl.h>

#include <coroutine>
#include <memory>
#include <optional>

class CertificatePin;
class CurlMulti;

// What one transfer needs to know; HttpClient fills it in.
struct TransferSetup
{
    HttpClientRequest request; // with an absolute URL
    int connectTimeoutMs = 0; // 0: no limit of ours
    int sendTimeoutMs = 0;
    int receiveTimeoutMs = 0;
    // Downloads must finish within the receive time-out, not merely keep
    // data coming.
    bool receiveTimeoutCoversBody = false;
    // Gets the body of a 2xx answer; false stops the transfer. Without it
    // the body is kept in memory.
    std::function<bool(const char* data, size_t size)> bodySink;
    // Called once before the first byte of a 2xx answer's body, with the
    // answer's status and headers; false stops the transfer.
    std::function<bool(int status, const HttpHeaders& headers)> onBodyStart;
    ProgressCallback onReceive;
    ProgressCallback onSend;
    QList<MultipartPart> parts; // a multipart form instead of request.body
    std::optional<CancelToken> cancelToken;
    long bufferSize = 0; // 0: curl's default
    // The most body bytes taken; 0 for no limit. Past it the transfer stops
    // with a TooLarge error and nothing more is kept or written.
    qint64 bodyLimit = 0;
    bool acceptCompressed = false;
};

// One curl easy handle from start to outcome. Lives in the frame of the
// coroutine that awaits it; the multi handle only borrows it.
class CurlTransfer
{
public:
    CurlTransfer(CurlMulti& multi, TransferSetup setup);
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    struct Awaiter
    {
        CurlTransfer* transfer;
        bool await_ready() const noexcept { return transfer->m_done; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { transfer->m_waiter = waiter; }
        void await_resume() const noexcept { }
    };
    // Starts the transfer; awaiting the result resumes once it has ended.
    Awaiter run();
    HttpOutcome outcome() const;

    CURL* easy() const { return m_easy; }
    // Called by the multi handle when curl is done with the transfer, or by
    // ourselves when we stop it; the waiter resumes from the event loop.
    void finish(CURLcode code, std::optional<HttpErrorKind> forced = {}, QString forcedText = {});

    // The kind of failure curl reported. A curl time-out can only be the
    // connect time-out we gave it unless the connection stands.
    static HttpErrorKind classify(CURLcode code, bool connected, bool requestSent);

private:
    // The outcome's error, or an outcome without one.
    HttpOutcome failureOutcome() const;
    bool configure();
    bool configureMultipart();
    void abort(HttpErrorKind kind, QString text);
    void onWatchdog();
    void armWatchdog(qint64 ms);
    void markRequestSent();
    void markReceived();
    // Microseconds from the start until the connection was in place; 0
    // while it is not.
    curl_off_t connectedAtUs() const;
    bool statusIsAnswer() const { return m_status >= 200 && m_status <= 299; }

    static size_t headerCallback(char* data, size_t size, size_t count, void* self);
    static size_t writeCallback(char* data, size_t size, size_t count, void* self);
    static int progressCallback(
        void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow);

    CurlMulti& m_multi;
    std::weak_ptr<const void> m_multiLife;
    TransferSetup m_setup;
    CURL* m_easy = nullptr;
    curl_slist* m_headers = nullptr;
    curl_mime* m_mime = nullptr;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
    // Requests with a pinned certificate.
    std::unique_ptr<CertificatePin> m_pin;

    QElapsedTimer m_clock;
    QTimer m_watchdog; // also the context of the queued resume
    bool m_requestSent = false;
    qint64 m_requestSentMs = 0;
    qint64 m_lastSendMs = 0;
    qint64 m_lastReceiveMs = 0;
    curl_off_t m_sent = 0;
    qint64 m_received = 0;
    bool m_cancelRequested = false;
    bool m_tooLarge = false;
    QString m_localError;

    int m_status = 0;
    QString m_reasonPhrase;
    HttpHeaders m_answerHeaders;
    bool m_bodyStarted = false;
    QByteArray m_body;

    bool m_done = false;
    CURLcode m_code = CURLE_OK;
    std::optional<HttpErrorKind> m_forced;
    QString m_forcedText;
    std::coroutine_handle<> m_waiter;
};
