#pragma once

#include <QtGlobal>

#include <cstddef>

// What one node's server allows any peer, so that it stays up whatever a
// peer on the network sends. The defaults are the product's, sized like a
// web server's defaults rather than tightly: hundreds of slow or idle
// clients must not lock out a well-behaved peer, and a peer that starts
// many transfers at once must not be cut off. Tests shrink them to keep
// their runs short.
struct HttpServerLimits
{
    // Connections served at once, as many as a web server's default worker
    // pool holds. Each costs a socket, often a file, and a buffer pool that
    // is touched only as far as data arrives (measured on a node: ~1 KiB for
    // a connection that sent nothing, ~4 KiB for one trickling a header, the
    // whole pool for an upload, whose body is gathered in a batch of up to
    // 128 KiB besides): at most 192 MiB for a full house of uploads.
    static constexpr unsigned kMaxConnections = 1024;
    // Keep-alive only while the server is not crowded: past this many
    // connections an answered one is closed. An idle keep-alive connection
    // holds its whole pool (the library clears all of it after each
    // request), so this bounds them to 16 MiB.
    static constexpr unsigned kKeepAliveUpTo = 256;
    // Connections served at once for one address; its further connections
    // wait for one of its own to end instead of being refused, so parallel
    // transfers of one peer all go through, and sixteen addresses are needed
    // to fill the server.
    static constexpr unsigned kMaxConnectionsPerIp = 64;
    // Connections waiting for a slot of their address. A waiting connection
    // costs one descriptor and no buffer; beyond these it is refused.
    static constexpr unsigned kMaxQueuedPerIp = 1024;
    static constexpr unsigned kMaxQueued = 4096;
    // Per-connection buffer pool. The library clears the whole pool after
    // every request on a kept-alive connection, so small requests pay for
    // its size; it also reads a socket in pieces of about half of it, and
    // each piece is a system call (a 512 MiB upload measured: 1.8 s with
    // 16 KiB pieces, 1.6 s with 32 KiB ones, as fast as with a 128 KiB
    // pool since an exchange gathers body pieces into batches of its own).
    // The request header must fit in it too, which caps header size.
    static constexpr size_t kConnectionMemory = 64 * 1024;
    // The complete header of each request must arrive within this time of
    // the connection being served or the previous answer ending; a client
    // that trickles bytes (slowloris) is cut off.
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
    unsigned keepAliveUpTo = kKeepAliveUpTo;
    unsigned maxQueuedPerIp = kMaxQueuedPerIp;
    unsigned maxQueued = kMaxQueued;
    size_t connectionMemory = kConnectionMemory;
    int headerDeadlineMs = kHeaderDeadlineMs;
    unsigned idleTimeoutSec = kIdleTimeoutSec;
    qint64 maxCollectedBody = kMaxCollectedBody;
    int maxFormParts = kMaxFormParts;
    qint64 maxFormFieldBytes = kMaxFormFieldBytes;

    // These limits shrunk to what the process's descriptor limit can hold,
    // after raising its soft limit to the hard one.
    HttpServerLimits fittedToDescriptors() const;
};
