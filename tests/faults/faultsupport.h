#pragma once

#include "tests/support/nodeprocess.h"
#include "tests/support/testutils.h"

#include <QByteArray>
#include <QHostAddress>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

struct ssl_st;

// What the fault tests share: requests as a peer sends them, a blocking
// client that a thread can drive while the test kills the node, and the
// checks made on a node's data folder after each fault.
namespace Faults {
inline const QString kPassword = QStringLiteral("faultpw");

QByteArray tokenFor(const QString& password);
// A whole upload request into dirUri (as peers send it: token, folder, file;
// with dirUriLast the folder comes after the file).
QByteArray uploadRequest(
    const QByteArray& dirUri, const QByteArray& fileName, const QByteArray& content, bool dirUriLast = false);
QByteArray downloadRequest(const QByteArray& uri);

// Content of `size` bytes that names its file and version in its first
// bytes, so a file found after a fault tells which write it came from.
QByteArray versionContent(int file, int version, int size);
// The version whose content the bytes are; none when they match no version.
std::optional<int> versionOf(const QByteArray& bytes, int file, int size);

struct Answer
{
    int status = 0;
    QByteArray body;
    // The envelope's "code", or 0 when the body is not an envelope.
    int code() const;
};

// One connection made with plain blocking sockets (timeouts on every call),
// for threads that run while the event loop of the test waits elsewhere.
class BlockingClient
{
public:
    ~BlockingClient();
    bool connectTo(
        const QHostAddress& server, quint16 port, const QHostAddress& source = {}, int timeoutMs = 2000);
    // Speaks TLS 1.3 from here on, as a node's client does (the
    // certificate is not checked: the test knows whom it called).
    bool startTls();
    // Sends the first `count` bytes (all when negative); false when the
    // connection broke.
    bool send(const QByteArray& bytes, qsizetype count = -1);
    // One answer framed by its content-length; none on a broken connection
    // or timeout. With stopAfter >= 0 stops once that many body bytes came.
    std::optional<Answer> read(int timeoutMs = 10000, qsizetype stopAfter = -1);
    void close();

private:
    // One piece of the stream, from TLS once it was started.
    ssize_t sendSome(const char* data, size_t size);
    ssize_t receiveSome(char* data, size_t size);

    int m_fd = -1;
    ssl_st* m_tls = nullptr;
    QByteArray m_buffer;
};

// Runs a blocking call on a thread of its own while the calling thread's
// event loop goes on: the test reads its nodes' output there, and a node
// whose output pipe fills up stops serving until it is read.
template <typename T> T offTheLoop(const std::function<T()>& call)
{
    std::optional<T> result;
    std::atomic<bool> done { false };
    std::thread worker([&] {
        result = call();
        done = true;
    });
    // Bounded by the call's own socket timeouts.
    while (!done)
        waitUntil([&] { return done.load(); }, 1000);
    worker.join();
    return std::move(*result);
}

// One request on a fresh connection; off the event loop when called on the
// test's main thread.
std::optional<Answer> exchange(const QHostAddress& server, quint16 port, const QByteArray& request,
    int timeoutMs = 10000, const QHostAddress& source = {});

// The same on the calling thread, whichever it is; over TLS when asked.
std::optional<Answer> exchangeHere(const QHostAddress& server, quint16 port, const QByteArray& request,
    int timeoutMs = 10000, const QHostAddress& source = {}, bool tls = false);
// The node's TLS port, from the line a headless node prints.
quint16 tlsPortOf(const NodeProcess& node);

quint16 portOf(const NodeProcess& node);
// Files and folders under root whose relative path is not in `expected`;
// folders listed in `open` may hold anything (logs, caches).
QStringList unexpectedEntries(const QString& root, const QSet<QString>& expected, const QSet<QString>& open);
// Resident memory of a process now, in KiB; -1 when unknown.
qint64 residentKib(qint64 pid);
QByteArray readFile(const QString& path);
bool writeFile(const QString& path, const QByteArray& bytes);
// Failures the running test has recorded so far, to count the cases of a
// table that passed.
int failureCount();
// The first lines of the failures recorded since `before`, so that a loop
// can say at its end what went wrong where its rounds' output is cut.
QStringList failuresSince(int before);
// Arguments for a headless node on its own loopback address.
QStringList nodeArguments(const QString& address, const QStringList& more = {});
}
