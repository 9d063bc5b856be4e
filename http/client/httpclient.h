#pragma once

#include "http/client/canceltoken.h"
#include "http/client/httpoutcome.h"
#include "http/client/httpclientrequest.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

class CurlMulti;
struct TransferSetup;

// Time-outs in milliseconds; 0 means no limit.
struct HttpClientOptions
{
    QString baseUrl = {};
    int cTimeout = 45000; // connect
    int rTimeout = 45000; // receive: no answer data for this long
    int sTimeout = 45000; // send: the request stops going out for this long
    // Idle connections kept open for later calls, across all hosts. A
    // client that calls many peers in turn needs one per peer: with fewer,
    // the oldest is closed just before it would be used again.
    int keptConnections = 8;
    // Downloads must arrive whole within the receive time-out; without,
    // they only must not stall for that long (big files from a peer).
    bool receiveTimeoutCoversDownloads = true;
    // The largest answer body read into memory unless a request names its
    // own limit.
    qint64 answerLimit = 8 * 1024 * 1024;
};

// One HTTP client instance: its time-outs, base URL and optional request
// interceptor, and the connections it keeps. Requests run side by side on
// the event loop. Any status outside 200-299 comes back as a BadResponse
// error.
class HttpClient
{
public:
    explicit HttpClient(HttpClientOptions options, RequestInterceptor interceptor = {});
    ~HttpClient();

    const HttpClientOptions& options() const { return m_options; }

    QCoro::Task<HttpOutcome> send(HttpClientRequest request);
    // Streams the body into targetPath, which appears only when the whole
    // body has arrived (replacing an older file); missing folders are made.
    // With a receive time-out the whole body must arrive within it. An
    // answer that announces no length of its own stops at the request's
    // listedSize.
    QCoro::Task<HttpOutcome> download(HttpClientRequest request, QString targetPath,
        CancelToken cancelToken = {}, ProgressCallback onReceive = {});
    // Continues the file partPath, whose first `offset` bytes are kept: a
    // 206 answer whose "content-range" starts at `offset` is appended after
    // them, any other 2xx answer replaces them. Unlike download() the file
    // keeps what arrived when the transfer fails, so that a later call can
    // go on from there; the caller names the offset in its request.
    // The request's listedSize is taken as download() takes it, for the
    // whole file.
    // Progress counts the kept bytes too. onAnswer sees the answer's
    // headers as its body begins, before the transfer ends.
    QCoro::Task<HttpOutcome> downloadContinuing(HttpClientRequest request, QString partPath, qint64 offset,
        CancelToken cancelToken = {}, ProgressCallback onReceive = {},
        std::function<void(const HttpHeaders&)> onAnswer = {});
    // A multipart form, file parts streamed from disk.
    QCoro::Task<HttpOutcome> upload(HttpClientRequest request, QList<MultipartPart> parts,
        ProgressCallback onSend = {}, CancelToken cancelToken = {});

    // A path that is not an absolute http(s) URL is appended to the base
    // URL; a doubled slash after the scheme is folded.
    QString resolveUrl(const QString& url) const;

private:
    TransferSetup makeSetup(HttpClientRequest request) const;
    QCoro::Task<HttpOutcome> perform(TransferSetup setup);

    HttpClientOptions m_options;
    RequestInterceptor m_interceptor;
    std::unique_ptr<CurlMulti> m_multi;
};
