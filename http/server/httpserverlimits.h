#pragma once

#include <QtGlobal>

#include <cstddef>

// What one node's server allows any peer, so that it stays up whatever a
// peer on the network sends. The defaults are the product's; tests shrink
// the time-outs to keep their runs short.
struct HttpServerLimits
{
    // A node serves a handful of peers; 64 sockets leave room for parallel
    // transfers and thumbnail fetches of several peers, and bound memory
    // (this times the per-connection memory below).
    static constexpr unsigned kMaxConnections = 64;
    // Half the slots at most for one address, so one peer (or a runaway
    // client) cannot lock the others out.
    static constexpr unsigned kMaxConnectionsPerIp = 32;
    // Per-connection buffer pool. Larger pools speed uploads (raw upload on
    // loopback: ~210 MB/s at the library's 32 KiB, ~300 at 128 KiB, ~400 at
    // 512 KiB) but the library clears the whole pool after every request,
    // so small requests cost more (user CPU per request ~20 us at 32 KiB,
    // ~33 at 128 KiB, ~75 at 512 KiB). 128 KiB keeps small requests within
    // 2x of nginx and bounds a full house at 8 MiB. The request header must
    // fit in it too, which caps header size.
    static constexpr size_t kConnectionMemory = 128 * 1024;
    // The complete header of each request must arrive within this time of
    // the connection opening or the previous answer ending; a client that
    // trickles bytes (slowloris) is cut off.
    static constexpr int kHeaderDeadlineMs = 30'000;
    // A connection silent this long is closed: an idle keep-alive
    // connection or a transfer whose peer stopped reading or sending.
    static constexpr unsigned kIdleTimeoutSec = 60;
    // JSON routes read their body whole; larger bodies are refused with 413
    // before they are read.
    static constexpr qint64 kMaxCollectedBody = 1024 * 1024;
    // A multipart upload has three parts; the text parts are a token and a
    // path, far below this.
    static constexpr int kMaxFormParts = 16;
    static constexpr qint64 kMaxFormFieldBytes = 64 * 1024;

    unsigned maxConnections = kMaxConnections;
    unsigned maxConnectionsPerIp = kMaxConnectionsPerIp;
    size_t connectionMemory = kConnectionMemory;
    int headerDeadlineMs = kHeaderDeadlineMs;
    unsigned idleTimeoutSec = kIdleTimeoutSec;
    qint64 maxCollectedBody = kMaxCollectedBody;
    int maxFormParts = kMaxFormParts;
    qint64 maxFormFieldBytes = kMaxFormFieldBytes;
};
