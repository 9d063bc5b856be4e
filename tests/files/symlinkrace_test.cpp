// A local user who can write into a space swaps a link between the node's
// check of a path and its use of it. Whatever the timing, no route may read,
// write or delete anything outside the space.

#include "tests/files/fileroutesfixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <thread>

namespace {
using Json = nlohmann::ordered_json;

// Points `link` at a and b in turn, each swap atomic (rename over it), until
// stopped.
class LinkFlipper
{
public:
    LinkFlipper(const QString& link, const QString& a, const QString& b)
        : m_link(QFile::encodeName(link))
        , m_temp(QFile::encodeName(link + QStringLiteral(".flip")))
        , m_targets { QFile::encodeName(a), QFile::encodeName(b) }
    {
        place(0);
        m_thread = std::thread([this] {
            for (unsigned turn = 1; !m_stop.load(std::memory_order_relaxed); ++turn)
                place(turn % 2);
        });
    }
    ~LinkFlipper()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    void place(unsigned which)
    {
        ::unlink(m_temp.constData());
        if (::symlink(m_targets[which].constData(), m_temp.constData()) == 0)
            ::rename(m_temp.constData(), m_link.constData());
    }

    QByteArray m_link;
    QByteArray m_temp;
    QByteArray m_targets[2];
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

enum class Outcome {
    // Refused: the link led out at that moment.
    Refused,
    // Done inside the space.
    Done,
    // The answer showed something from outside.
    Escaped,
};

struct RaceCase
{
    const char* label;
    // What the link "flip" at the space's root points to in turn: one target
    // inside the space, one outside (relative, so that "..", not an absolute
    // path, is what leads out).
    const char* inside;
    const char* outside;
    // One request against the flipping link and what came of it.
    std::function<Outcome(FileRoutesFixture&, int turn)> attempt;
};

Json uriBody(const FileRoutesFixture& f, const QString& pathPart)
{
    return Json { { "uri", f.fx.uri(pathPart).uri().toStdString() }, { "apiAuth", f.token() } };
}

// Writes show only in what is outside afterwards; the answer tells whether
// the operation went through.
Outcome byEnvelope(const std::optional<RawHttpResponse>& answer)
{
    return envelopeOf(answer)["code"] == 200 ? Outcome::Done : Outcome::Refused;
}

const RaceCase kRaces[] = {
    { "download", "inside.txt", "../outside/secret.txt",
        [](FileRoutesFixture& f, int) {
            const auto answer = f.post("downloadFile", uriBody(f, QStringLiteral("/flip")));
            if (answer && answer->body.contains("secret"))
                return Outcome::Escaped;
            return answer && answer->status == 200 && answer->body == "in" ? Outcome::Done : Outcome::Refused;
        } },
    { "listing", "inside", "../outside",
        [](FileRoutesFixture& f, int) {
            const auto answer = f.post("getFileList", uriBody(f, QStringLiteral("/flip")));
            if (answer && answer->body.contains("secret.txt"))
                return Outcome::Escaped;
            return answer && answer->body.contains("victim") ? Outcome::Done : Outcome::Refused;
        } },
    { "upload", "inside", "../outside",
        [](FileRoutesFixture& f, int turn) {
            return byEnvelope(f.upload(
                f.uploadParts(f.fx.sd + QStringLiteral(":/flip"), "up" + QByteArray::number(turn), "x")));
        } },
    { "newFolder", "inside", "../outside",
        [](FileRoutesFixture& f, int turn) {
            Json body = uriBody(f, QStringLiteral("/flip"));
            body["folderName"] = "made" + std::to_string(turn);
            return byEnvelope(f.post("newFolder", body));
        } },
    { "delete", "inside", "../outside",
        [](FileRoutesFixture& f, int) {
            writeFile(f.fx.space + QStringLiteral("/inside/secret.txt"), "in");
            return byEnvelope(f.post("deleteFileUri", uriBody(f, QStringLiteral("/flip/secret.txt"))));
        } },
    { "rename", "inside", "../outside",
        [](FileRoutesFixture& f, int turn) {
            QDir().mkpath(f.fx.space + QStringLiteral("/inside/sub"));
            Json body = uriBody(f, QStringLiteral("/flip/sub"));
            body["folderName"] = "moved" + std::to_string(turn);
            return byEnvelope(f.post("renameFolder", body));
        } },
};

void PrintTo(const RaceCase& c, std::ostream* out)
{
    *out << c.label;
}

class SymlinkRace : public ::testing::TestWithParam<RaceCase>
{
};
}

TEST_P(SymlinkRace, NothingOutsideTheSpaceIsReachedWhileALinkFlips)
{
    FileRoutesFixture f;
    const RaceCase& c = GetParam();
    std::map<Outcome, int> outcomes;
    int turns = 0;
    {
        LinkFlipper flipper(
            f.fx.space + QStringLiteral("/flip"), QString::fromUtf8(c.inside), QString::fromUtf8(c.outside));
        const QDeadlineTimer deadline(10000);
        for (; turns < 2000 && !deadline.hasExpired(); ++turns)
            ++outcomes[c.attempt(f, turns)];
    }
    RecordProperty("attempts", turns);
    RecordProperty("done", outcomes[Outcome::Done]);
    RecordProperty("refused", outcomes[Outcome::Refused]);
    EXPECT_EQ(outcomes[Outcome::Escaped], 0) << "of " << turns << " attempts";
    EXPECT_EQ(f.fx.everythingOutside(), f.fx.outsideBefore) << "after " << turns << " attempts";
    // Both ways were taken, or the race was never run.
    EXPECT_GT(outcomes[Outcome::Done], 0);
    EXPECT_GT(outcomes[Outcome::Refused], 0);
}

INSTANTIATE_TEST_SUITE_P(Routes, SymlinkRace, ::testing::ValuesIn(kRaces),
    [](const auto& info) { return std::string(info.param.label); });
