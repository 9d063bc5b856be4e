/*
 * Builds the HTTP requests that the fault tests send, carries them over blocking sockets, and
 * examines the files and processes left behind. A request builder puts a token into its bytes,
 * BlockingClient sends them plainly or over TLS, and read cuts one Answer out of the stream.
 * exchange picks the thread for such a call and exchangeHere does the work. File content is
 * generated from a file number and a version, so versionOf can rebuild it and compare instead of
 * keeping copies. A BlockingClient must be connected before TLS is started, and TLS started before
 * the first byte is sent.
 */
#include "tests/faults/faultsupport.h"

#include "tests/support/socketcrowd.h"

#include "server/nodepwdmgr.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Faults {
namespace {
    constexpr int kHeaderSize = 32;

    QByteArray header(int file, int version)
    {
        QByteArray text
            = "file " + QByteArray::number(file) + " version " + QByteArray::number(version) + ';';
        // Padding and cutting both apply, so the result is exactly 32 bytes: "file 5 version 1;"
        // has 17 and gets 15 spaces. The semicolon marks where versionOf stops reading the number.
        return text.leftJustified(kHeaderSize, ' ', true);
    }


    QByteArray multipartPart(const QByteArray& boundary, const QByteArray& name, const QByteArray& content,
        const QByteArray& fileName = {})
    {
        QByteArray disposition = "Content-Disposition: form-data; name=\"" + name + '"';
        if (!fileName.isEmpty())
            disposition += "; filename=\"" + fileName + "\"\r\nContent-Type: application/octet-stream";
        // The CRLF after the content belongs to the delimiter that follows, so it adds nothing to
        // the content itself.
        return "--" + boundary + "\r\n" + disposition + "\r\n\r\n" + content + "\r\n";
    }
}

QByteArray tokenFor(const QString& password)
{
    // The same timestamp goes out in clear and inside the encrypted text, so it is taken once; two
    // clock readings could differ.
    const QString ts = QString::number(QDateTime::currentMSecsSinceEpoch());
    nlohmann::ordered_json token;
    token["ts"] = ts.toStdString();
    token["data"]
        = NodePwdMgr::encryptText(password, QStringLiteral("{\"ts\":\"%1\"}").arg(ts)).toStdString();
    // The result is a JSON object. downloadRequest therefore embeds it without quotes, while
    // uploadRequest sends it as the text of a form field.
    return QByteArray::fromStdString(token.dump());
}

QByteArray uploadRequest(
    const QByteArray& dirUri, const QByteArray& fileName, const QByteArray& content, bool dirUriLast)
{
    // The content must not hold a line that starts with two dashes and this text, because that
    // would end its part early.
    const QByteArray boundary = "faultBoundary7d1e";
    const QByteArray folder = multipartPart(boundary, "dirUri", dirUri);
    const QByteArray file = multipartPart(boundary, "file", content, fileName);
    const QByteArray body = multipartPart(boundary, "apiAuth", tokenFor(kPassword))
        + (dirUriLast ? file + folder : folder + file) + "--" + boundary + "--\r\n";
    return "POST /filemgr/uploadFile HTTP/1.1\r\nHost: node\r\nContent-Type: multipart/form-data; boundary="
        + boundary + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray downloadRequest(const QByteArray& uri)
{
    // The uri is pasted in as it stands, so it must not contain characters that JSON needs
    // escaped, such as quotes or backslashes.
    const QByteArray body = R"({"uri":")" + uri + R"(","apiAuth":)" + tokenFor(kPassword) + "}";
    return "POST /filemgr/downloadFile HTTP/1.1\r\nHost: node\r\nContent-Type: "
           "application/json\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The size must be a multiple of 4 and at least kHeaderSize: the random fill writes whole 32-bit
// words into uninitialized memory, and the header then replaces the first 32 bytes.
QByteArray versionContent(int file, int version, int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The seed depends only on file and version, which makes the content repeatable: file 5,
    // version 1 gives 5000016.
    QRandomGenerator random(quint32(file * 1000003 + version));
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    bytes.replace(0, kHeaderSize, header(file, version));
    return bytes;
}

std::optional<int> versionOf(const QByteArray& bytes, int file, int size)
{
    const QByteArray prefix = "file " + QByteArray::number(file) + " version ";
    if (bytes.size() != size || !bytes.startsWith(prefix))
        return std::nullopt;
    bool ok = false;
    // For file 5 the prefix takes 15 bytes, so the number is sought in the remaining 17 header
    // bytes, up to the semicolon.
    const int version = bytes.mid(prefix.size(), kHeaderSize - prefix.size()).split(';').value(0).toInt(&ok);
    // An intact header is not enough. Comparing all bytes rejects a file whose start comes from
    // one write and whose rest comes from another.
    if (!ok || bytes != versionContent(file, version, size))
        return std::nullopt;
    return version;
}

int Answer::code() const
{
    // With exceptions turned off, a malformed body parses to a discarded value, which is no object
    // and so yields 0.
    const auto json = nlohmann::ordered_json::parse(body.toStdString(), nullptr, false);
    return json.is_object() && json.contains("code") && json["code"].is_number_integer()
        ? json["code"].get<int>()
        : 0;
}

BlockingClient::~BlockingClient()
{
    close();
}

void BlockingClient::close()
{
    // The TLS object goes first, while its descriptor is still open. SSL_free leaves a descriptor
    // given by SSL_set_fd open, so it is closed separately below. Resetting both members lets
    // close run repeatedly.
    if (m_tls)
        SSL_free(m_tls);
    m_tls = nullptr;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool BlockingClient::connectTo(
    const QHostAddress& server, quint16 port, const QHostAddress& source, int timeoutMs)
{
    close();
    // Bytes left from an earlier connection would otherwise be read as the start of the next
    // answer.
    m_buffer.clear();
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return false;
    // Milliseconds are split into seconds and microseconds: 2500 becomes 2 and 500000. On Linux
    // the send timeout also bounds connect. A value of 0 would mean no timeout at all.
    const timeval timeout { timeoutMs / 1000, (timeoutMs % 1000) * 1000 };
    ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (!source.isNull()) {
        // Port 0 lets the kernel choose the local port, so many clients can share one source
        // address.
        const sockaddr_in from = socketAddress(source, 0);
        if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0)
            return false;
    }
    const sockaddr_in to = socketAddress(server, port);
    return ::connect(m_fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
}

bool BlockingClient::startTls()
{
    // One context for every client of the process; made once, never freed.
    static SSL_CTX* const context = [] {
        SSL_CTX* made = SSL_CTX_new(TLS_client_method());
        SSL_CTX_set_min_proto_version(made, TLS1_3_VERSION);
        SSL_CTX_set_verify(made, SSL_VERIFY_NONE, nullptr);
        return made;
    }();
    // A failed handshake leaves m_tls set, so another attempt is refused until close or connectTo
    // has reset the client.
    if (m_fd < 0 || m_tls)
        return false;
    m_tls = SSL_new(context);
    return m_tls && SSL_set_fd(m_tls, m_fd) == 1 && SSL_connect(m_tls) == 1;
}

ssize_t BlockingClient::sendSome(const char* data, size_t size)
{
    // Without MSG_NOSIGNAL, sending to a node that was just killed would raise SIGPIPE and end the
    // test process.
    if (!m_tls)
        return ::send(m_fd, data, size, MSG_NOSIGNAL);
    size_t written = 0;
    return SSL_write_ex(m_tls, data, size, &written) == 1 ? ssize_t(written) : -1;
}

ssize_t BlockingClient::receiveSome(char* data, size_t size)
{
    if (!m_tls)
        return ::recv(m_fd, data, size, 0);
    size_t got = 0;
    // An orderly end of the stream gives -1 here and 0 from recv; read treats both as a broken
    // connection.
    return SSL_read_ex(m_tls, data, size, &got) == 1 ? ssize_t(got) : -1;
}

bool BlockingClient::send(const QByteArray& bytes, qsizetype count)
{
    if (count < 0 || count > bytes.size())
        count = bytes.size();
    qsizetype sent = 0;
    while (m_fd >= 0 && sent < count) {
        const ssize_t written = sendSome(bytes.constData() + sent, size_t(count - sent));
        if (written <= 0)
            return false;
        sent += written;
    }
    return sent == count;
}

std::optional<Answer> BlockingClient::read(int timeoutMs, qsizetype stopAfter)
{
    // The timeout bounds each wait for more bytes, not the whole answer.
    const timeval timeout { timeoutMs / 1000, (timeoutMs % 1000) * 1000 };
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    qsizetype headerEnd = -1;
    qint64 length = -1;
    char chunk[65536];
    while (m_fd >= 0) {
        if (headerEnd < 0) {
            headerEnd = m_buffer.indexOf("\r\n\r\n");
            if (headerEnd >= 0) {
                const QByteArray lower = m_buffer.left(headerEnd).toLower();
                const qsizetype at = lower.indexOf("content-length:");
                // Without the header the length is 0 and the answer ends at the blank line. The 15
                // is the length of "content-length:". If it is the last header, no CRLF is found
                // and the negative count makes mid take the rest.
                length = at < 0
                    ? 0
                    : lower.mid(at + 15, lower.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
                headerEnd += 4;
            }
        }
        if (headerEnd >= 0) {
            const qsizetype body = m_buffer.size() - headerEnd;
            // After an early stop the rest of the body is still due on this connection, so a
            // further read would mistake it for a new answer.
            if (body >= length || (stopAfter >= 0 && body >= stopAfter)) {
                Answer answer;
                // In "HTTP/1.1 200 OK" the status digits start at offset 9.
                answer.status = m_buffer.mid(9, 3).toInt();
                answer.body = m_buffer.mid(headerEnd, qsizetype(length));
                // Bytes past this answer stay buffered for the next read. The minimum matters
                // after an early stop, when fewer than length body bytes have come.
                m_buffer.remove(0, headerEnd + std::min<qsizetype>(body, qsizetype(length)));
                return answer;
            }
        }
        const ssize_t got = receiveSome(chunk, sizeof chunk);
        if (got <= 0)
            return std::nullopt;
        m_buffer.append(chunk, got);
    }
    return std::nullopt;
}

std::optional<Answer> exchange(const QHostAddress& server, quint16 port, const QByteArray& request,
    int timeoutMs, const QHostAddress& source)
{
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
        // Capturing by reference is sound because offTheLoop joins its worker before it returns.
        return offTheLoop<std::optional<Answer>>(
            [&] { return exchangeHere(server, port, request, timeoutMs, source); });
    }
    return exchangeHere(server, port, request, timeoutMs, source);
}

std::optional<Answer> exchangeHere(const QHostAddress& server, quint16 port, const QByteArray& request,
    int timeoutMs, const QHostAddress& source, bool tls)
{
    BlockingClient client;
    if (!client.connectTo(server, port, source, timeoutMs) || (tls && !client.startTls())
        || !client.send(request))
        return std::nullopt;
    return client.read(timeoutMs);
}

quint16 tlsPortOf(const NodeProcess& node)
{
    return quint16(node.lastValue(QStringLiteral("tls")).section(QLatin1Char(' '), 0, 0).toUInt());
}

quint16 portOf(const NodeProcess& node)
{
    return quint16(node.lastValue(QStringLiteral("address")).section(QLatin1Char(':'), 1).toUInt());
}

QStringList unexpectedEntries(const QString& root, const QSet<QString>& expected, const QSet<QString>& open)
{
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString relative = base.relativeFilePath(it.next());
        const QString top = relative.section(QLatin1Char('/'), 0, 0);
        // With "logs" in open, "logs/a.txt" is accepted, but the folder "logs" itself must still
        // be in expected.
        if (!expected.contains(relative) && !(open.contains(top) && relative != top))
            found.append(relative);
    }
    found.sort();
    return found;
}

qint64 residentKib(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // A line "VmRSS:   12345 kB" gives 12345.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened and an empty file both give empty bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // flush hands Qt's buffer to the system, so an error that shows up only there also makes the
    // result false.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

int failureCount()
{
    // Needs a running test, since there is no current test info outside one. The count doubles as
    // the start index for failuresSince.
    return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

QStringList failuresSince(int before)
{
    const auto* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    QStringList found;
    for (int i = before; i < result->total_part_count(); ++i) {
        const QString message = QString::fromStdString(result->GetTestPartResult(i).message());
        found.append(message.simplified().left(300));
    }
    return found;
}

QStringList nodeArguments(const QString& address, const QStringList& more)
{
    // The node gets the same password that the request builders encrypt their tokens with.
    return QStringList { QStringLiteral("--interfaces"), QStringLiteral("lo=") + address,
        QStringLiteral("--node-password"), kPassword }
    + more;
}
}
