// Entries that a local user can make in a space and that the node must cope
// with: pipes, sockets, and names this system allows but Windows would not.

#include "tests/files/fileroutesfixture.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace {
using Json = nlohmann::ordered_json;

// pathPart is relative to the space and starts with a slash, as in "/inside/sock".
Json uriBody(const FileRoutesFixture& f, const QString& pathPart)
{
    return Json { { "uri", f.fx.uri(pathPart).uri().toStdString() }, { "apiAuth", f.token() } };
}

// Recovers bare names from the uris in the answer by cutting off the folder's own uri and a slash,
// so "/inside/victim" listed under "/inside" gives "victim". Sorting makes the result independent
// of the order the node answers in.
QStringList listedNames(FileRoutesFixture& f, const QString& folderPart)
{
    const auto envelope = envelopeOf(f.post("getFileList", uriBody(f, folderPart)));
    const QString prefix = f.fx.uri(folderPart).uri() + QLatin1Char('/');
    QStringList names;
    for (const auto& item : envelope["data"]) {
        const QString uri = QString::fromStdString(item["uri"].get<std::string>());
        EXPECT_TRUE(uri.startsWith(prefix)) << uri.toStdString();
        names.append(uri.mid(prefix.size()));
    }
    names.sort();
    return names;
}

// A node that opens a pipe for reading waits for a writer, and the test
// with it. After a grace period this plays the writer, so that such a test
// fails instead of hanging, and records that it had to.
class PipeWriterOfLastResort
{
public:
    explicit PipeWriterOfLastResort(const QString& fifo)
        : m_fifo(QFile::encodeName(fifo))
    {
        m_thread = std::thread([this] {
            std::unique_lock lock(m_mutex);
            // Returns true only if the destructor set m_stop within the three seconds; then the
            // pipe is never touched and m_needed stays false.
            if (m_wake.wait_for(lock, std::chrono::seconds(3), [this] { return m_stop; }))
                return;
            while (!m_stop) {
                // With O_NONBLOCK, opening a pipe for writing fails at once unless somebody has it
                // open for reading. Success therefore proves that the node is on the other end,
                // and closing again gives that reader its end of file.
                const int fd = ::open(m_fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    m_needed = true;
                    ::close(fd);
                }
                // Goes on trying, since a later request may open the pipe too. Waiting also
                // releases the mutex, which the destructor needs to set m_stop.
                m_wake.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_stop; });
            }
        });
    }
    // m_stop changes under the mutex so that the thread can't miss the wake-up between testing it
    // and going to sleep. The join has to finish before the members the thread uses are destroyed.
    ~PipeWriterOfLastResort()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    bool wasNeeded() const { return m_needed; }

private:
    QByteArray m_fifo;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    // Atomic because wasNeeded() reads it without taking the mutex.
    std::atomic<bool> m_needed { false };
    std::thread m_thread;
};

// Binding is what creates the socket's file, and closing the descriptor leaves it in place, so
// nothing listens behind it.
bool makeSocketFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // Equality is refused as well, to keep a terminating zero: where sun_path has 108 bytes, the
    // longest name is 107. The zero itself comes from initialising address with {}.
    if (size_t(name.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return bound;
}
}

TEST(SpecialEntries, PipesAndSocketsAreNeitherListedNorOpened)
{
    FileRoutesFixture f;
    const QString folder = f.fx.space + QStringLiteral("/inside");
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe.bin")).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe.png")).constData(), 0600), 0);
    ASSERT_TRUE(makeSocketFile(folder + QStringLiteral("/sock")));

    EXPECT_EQ(listedNames(f, QStringLiteral("/inside")), QStringList { QStringLiteral("victim") });

    for (const char* name : { "pipe.bin", "pipe.png" }) {
        SCOPED_TRACE(name);
        const QString part = QStringLiteral("/inside/") + QString::fromUtf8(name);
        // Lives for one round of the loop, so it covers both the download and the thumbnail
        // request for this pipe.
        PipeWriterOfLastResort writer(f.fx.space + part);
        const auto download = f.post("downloadFile", uriBody(f, part));
        ASSERT_TRUE(download);
        EXPECT_EQ(download->status, 404);
        EXPECT_EQ(download->body, "Not Found");
        const auto thumb = envelopeOf(f.post("getFileThumb", uriBody(f, part)));
        // A refused thumbnail is reported by the code in the envelope, a refused download by the
        // HTTP status.
        EXPECT_EQ(thumb["code"], -1);
        EXPECT_FALSE(writer.wasNeeded()) << "the node waited for a writer";
    }
    const auto socket = f.post("downloadFile", uriBody(f, QStringLiteral("/inside/sock")));
    ASSERT_TRUE(socket);
    EXPECT_EQ(socket->status, 404);
}

TEST(SpecialEntries, EveryListedNameCanBeActedOn)
{
    // Names this system allows; each would mean something else on Windows.
    const QStringList names { QStringLiteral("a:b.txt"), QStringLiteral("..."),
        QStringLiteral("ends with dot."), QStringLiteral("ends with space "), QStringLiteral("C:"),
        QStringLiteral("CON"), QStringLiteral("..\\x"), QStringLiteral(" ") };
    FileRoutesFixture f;
    for (const QString& name : names) {
        // Each file holds its own name, so the body of a download shows whether the right file was
        // served.
        writeFile(f.fx.space + QStringLiteral("/files/") + name, name.toUtf8());
        ASSERT_TRUE(QDir().mkpath(f.fx.space + QStringLiteral("/dirs/") + name));
    }
    QStringList sorted = names;
    sorted.sort();
    EXPECT_EQ(listedNames(f, QStringLiteral("/files")), sorted);
    EXPECT_EQ(listedNames(f, QStringLiteral("/dirs")), sorted);

    int turn = 0;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const auto download = f.post("downloadFile", uriBody(f, QStringLiteral("/files/") + name));
        ASSERT_TRUE(download);
        EXPECT_EQ(download->status, 200);
        EXPECT_EQ(download->body, name.toUtf8());

        // Counts from 1, giving renamed1, renamed2 and so on, so that no rename meets the result
        // of an earlier one.
        const QString renamed = QStringLiteral("renamed") + QString::number(++turn);
        Json rename = uriBody(f, QStringLiteral("/dirs/") + name);
        rename["folderName"] = renamed.toStdString();
        EXPECT_EQ(envelopeOf(f.post("renameFolder", rename))["code"], 200);
        EXPECT_TRUE(QFileInfo(f.fx.space + QStringLiteral("/dirs/") + renamed).isDir());

        EXPECT_EQ(
            envelopeOf(f.post("deleteFileUri", uriBody(f, QStringLiteral("/files/") + name)))["code"], 200);
        EXPECT_FALSE(QFileInfo::exists(f.fx.space + QStringLiteral("/files/") + name));
    }
    // A name such as "..\x" taken for a path could have led an operation elsewhere, so what lies
    // outside the space must be unchanged too.
    EXPECT_EQ(f.fx.everythingOutside(), f.fx.outsideBefore);
}
