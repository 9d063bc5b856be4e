/*
 * Tests file work confined to one folder: opening through links, deleting and renaming, writing by
 * way of a temporary file, and clearing temporary files left by others. A BeneathRoot gives out
 * handles to folders, and entries are then named relative to such a handle. Every test makes a
 * real tree on disk with a second folder beside the root, whose `secret.txt` shows whether
 * anything went outside. Failures are reported as errno values, with 0 for success.
 */
#include "core/beneathroot.h"
#include "core/partfile.h"
#include "core/tempfilenames.h"
#include "tests/support/testutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// root/ holds a.txt, sub/b.txt and links of every kind; outside/ lies beside
// it.
struct Tree
{
    QTemporaryDir dir;
    // The temporary folder may itself be reached through a link. The absolute links and the paths
    // compared later need its real location.
    QString base = QFileInfo(dir.path()).canonicalFilePath();
    QString root = base + QStringLiteral("/root");
    QString outside = base + QStringLiteral("/outside");

    Tree()
    {
        put(root + QStringLiteral("/a.txt"), "a");
        put(root + QStringLiteral("/sub/b.txt"), "b");
        put(outside + QStringLiteral("/secret.txt"), "secret");
        // A relative target counts from the folder of the link, so `sub/climb` goes up from `sub`
        // to the root and then to its parent. `abs_dotdot` begins with the root's own path but
        // leaves it through `..`, so comparing the start of the text would not be enough to refuse
        // it.
        const std::pair<const char*, QString> links[] = {
            { "sub/up", QStringLiteral("../a.txt") },
            { "sub/climb", QStringLiteral("../../outside/secret.txt") },
            { "abs_in", root + QStringLiteral("/sub") },
            { "abs_out", outside + QStringLiteral("/secret.txt") },
            { "abs_dotdot", root + QStringLiteral("/../outside/secret.txt") },
            { "loop1", QStringLiteral("loop2") },
            { "loop2", QStringLiteral("loop1") },
            { "dangling", QStringLiteral("nothing") },
            { "to_outside_dir", QStringLiteral("../outside") },
        };
        for (const auto& [name, target] : links)
            EXPECT_TRUE(QFile::link(target, root + QLatin1Char('/') + QLatin1String(name))) << name;
    }

    // Creates missing parent folders too, which is why the files are written before the links that
    // sit in `sub`.
    static void put(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Takes over the file: `release()` hands the descriptor to QFile, and AutoCloseHandle makes
    // QFile close it.
    static QByteArray read(FsFile file)
    {
        QFile in;
        EXPECT_TRUE(in.open(file.release(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
        return in.readAll();
    }
};
}

TEST(BeneathRoot, LinksAreFollowedOnlyWhileTheyStayBeneath)
{
    Tree t;
    const BeneathRoot root(t.root);
    ASSERT_TRUE(root.isOpen());
    struct Case
    {
        const char* path;
        const char* content; // nullptr: refused
        // EXDEV stands for a path that leaves the root, ELOOP for links that lead in a circle,
        // ENOENT for a missing target, and EINVAL for an entry that is not a regular file, such as
        // the folder `sub`.
        int error = 0;
    };
    const Case cases[] = {
        { "a.txt", "a" },
        { "sub/b.txt", "b" },
        { "sub/up", "a" },
        { "abs_in/b.txt", "b" },
        { "sub/climb", nullptr, EXDEV },
        { "abs_out", nullptr, EXDEV },
        { "abs_dotdot", nullptr, EXDEV },
        { "to_outside_dir/secret.txt", nullptr, EXDEV },
        { "loop1", nullptr, ELOOP },
        { "dangling", nullptr, ENOENT },
        { "sub", nullptr, EINVAL },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Starts at a value no file can have, so a size that was never filled in is noticed.
        qint64 size = -1;
        int error = 0;
        // The path is passed as a list of names, one for each step, and not as one text with
        // slashes.
        std::optional<FsFile> file
            = root.openRegularFile(QString::fromUtf8(c.path).split(QLatin1Char('/')), &size, &error);
        if (c.content) {
            ASSERT_TRUE(file.has_value()) << error;
            EXPECT_EQ(size, qint64(qstrlen(c.content)));
            EXPECT_EQ(Tree::read(std::move(*file)), QByteArray(c.content));
        } else {
            EXPECT_FALSE(file.has_value());
            EXPECT_EQ(error, c.error);
        }
    }
}

TEST(BeneathRoot, ChangesActOnTheEntryNotWhereItLeads)
{
    Tree t;
    const BeneathRoot root(t.root);
    // An empty list of names opens the root itself.
    const std::optional<DirHandle> top = root.openDir({});
    ASSERT_TRUE(top.has_value());

    // A link is removed, not followed; a folder goes without following the
    // links inside it.
    ASSERT_TRUE(QFile::link(t.outside, t.root + QStringLiteral("/sub/out_dir")));
    EXPECT_EQ(top->removeTree(QStringLiteral("abs_out")), 0);
    EXPECT_EQ(top->removeTree(QStringLiteral("sub")), 0);
    // A second removal reports the missing entry instead of passing as a success.
    EXPECT_EQ(top->removeTree(QStringLiteral("sub")), ENOENT);
    EXPECT_FALSE(QFileInfo::exists(t.root + QStringLiteral("/sub")));
    EXPECT_TRUE(QFileInfo::exists(t.outside + QStringLiteral("/secret.txt")));

    // Without replace an existing entry stays; the same entry is no obstacle.
    ASSERT_EQ(top->makeDir(QStringLiteral("x")), 0);
    ASSERT_EQ(top->makeDir(QStringLiteral("y")), 0);
    EXPECT_EQ(top->makeDir(QStringLiteral("x")), EEXIST);
    EXPECT_EQ(top->rename(QStringLiteral("x"), *top, QStringLiteral("y"), false), EEXIST);
    EXPECT_EQ(top->rename(QStringLiteral("x"), *top, QStringLiteral("x"), false), 0);
    EXPECT_EQ(top->rename(QStringLiteral("x"), *top, QStringLiteral("z"), false), 0);
    EXPECT_TRUE(QFileInfo(t.root + QStringLiteral("/z")).isDir());
}

TEST(BeneathRoot, PartFileMovesToATargetLearntLater)
{
    Tree t;
    const BeneathRoot root(t.root);
    const std::optional<DirHandle> sub = root.openDir({ QStringLiteral("sub") });
    ASSERT_TRUE(sub.has_value());
    // Hidden entries are included because temporary names begin with a dot; one left behind in the
    // root would show up when the listing is compared again.
    const QStringList before = QDir(t.root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    {
        PartFile part(root.root(), QStringLiteral("late.txt"));
        QString error;
        ASSERT_TRUE(part.open(&error)) << error.toStdString();
        ASSERT_TRUE(part.write("late", 4));
        // The temporary file was opened in the root, while the target is now in `sub`. The commit
        // has to move it there and replace the `b.txt` that already exists.
        part.retarget(*sub, QStringLiteral("b.txt"));
        ASSERT_TRUE(part.commit(&error)) << error.toStdString();
        EXPECT_EQ(part.targetPath(), t.root + QStringLiteral("/sub/b.txt"));
    }
    QFile stored(t.root + QStringLiteral("/sub/b.txt"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), QByteArray("late"));
    EXPECT_EQ(QDir(t.root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), before);

    // Not committed: nothing stays behind, the old file included.
    {
        PartFile part(*sub, QStringLiteral("b.txt"));
        QString error;
        ASSERT_TRUE(part.open(&error));
        part.write("lost", 4);
    }
    // The links in `sub` are left out of the listing, so only `b.txt` and any forgotten temporary
    // file could appear.
    EXPECT_EQ(QDir(t.root + QStringLiteral("/sub")).entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks),
        QStringList { QStringLiteral("b.txt") });
    PartFile relative(QStringLiteral("relative.txt"));
    QString error;
    // A target must be given as an absolute path; a relative one is refused on opening.
    EXPECT_FALSE(relative.open(&error));
}

// What a killed writer left is cleared; a file another process is still
// writing, and names that only look alike, stay.
TEST(BeneathRoot, StaleTempFilesGoThoseInUseStay)
{
    Tree t;
    const QString folder = t.root + QStringLiteral("/received");
    // A temporary name is a dot, the file name, another dot, eight lower-case hex digits and
    // `.part`. These four miss it by having no digits, no leading dot, capital letters, and seven
    // digits instead of eight.
    const QStringList kept { QStringLiteral(".b.txt.part"), QStringLiteral("b.txt.0123abcd.part"),
        QStringLiteral(".b.txt.0123ABCD.part"), QStringLiteral(".b.txt.0123abc.part") };
    for (const QString& name :
        kept + QStringList { QStringLiteral("b.txt"), QStringLiteral(".b.txt.0123abcd.part") })
        Tree::put(folder + QLatin1Char('/') + name, "x");
    Tree::put(folder + QStringLiteral("/.c.bin.89abcdef.part"), "being written");
    // A folder stays even when its name fits the pattern.
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral(".d.0000ffff.part")));

    // A writer in another process, holding its file the way the node does.
    QProcess writer;
    // -o: only flock itself holds the lock, so killing it ends the writer;
    // its shell ends when its input closes.
    writer.start(QStringLiteral("flock"),
        { QStringLiteral("-o"), folder + QStringLiteral("/.c.bin.89abcdef.part"), QStringLiteral("-c"),
            QStringLiteral("echo locked; read line") });
    // The word `locked` is printed once the lock is held. Clearing before that could remove the
    // file that is meant to be in use.
    ASSERT_TRUE(writer.waitForReadyRead(10000)) << "flock(1) is needed for this test";

    const std::optional<DirHandle> sub = BeneathRoot(t.root).openDir({ QStringLiteral("received") });
    ASSERT_TRUE(sub);
    // Only `.b.txt.0123abcd.part` both fits the pattern and is free of a lock.
    EXPECT_EQ(removeStaleTempFiles(*sub), 1);
    QStringList expected = kept
        + QStringList { QStringLiteral(".c.bin.89abcdef.part"), QStringLiteral(".d.0000ffff.part"),
              QStringLiteral("b.txt") };
    // The folder is listed in order of name, so the expected names have to be sorted as well.
    expected.sort();
    EXPECT_EQ(
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), expected);

    writer.closeWriteChannel();
    writer.kill();
    // The lock ends with the process, so the next clearing must not start before the writer is
    // gone.
    writer.waitForFinished(5000);
    // The same file that was spared above now goes, which shows that the lock and not the name had
    // kept it.
    EXPECT_EQ(removeStaleTempFiles(*sub), 1);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/.c.bin.89abcdef.part")));
}

// A peer can make folders one inside the other for as long as it likes;
// deleting the top must take all of them, deeper than any path can name,
// and still never follow a link on the way.
TEST(BeneathRoot, TreesOfAnyDepthAreDeleted)
{
    Tree t;
    const BeneathRoot root(t.root);
    const std::optional<DirHandle> top = root.openDir({});
    ASSERT_TRUE(top.has_value());
    ASSERT_EQ(top->makeDir(QStringLiteral("deep")), 0);
    // The tree is built through descriptors, each level relative to the one before, because the
    // full path soon becomes too long for a system call.
    int fd = ::open(QFile::encodeName(t.root + QStringLiteral("/deep")).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const QByteArray outside = QFile::encodeName(t.outside);
    constexpr int kDepth = 3000; // 9,000 bytes of path: past PATH_MAX
    for (int level = 0; level < kDepth; ++level) {
        // True at levels 0, 500, 1000, 1500, 2000 and 2500. Six levels therefore also hold a link
        // to the outside, a file and an empty folder, so deletion meets each kind of entry at
        // different depths.
        if (level % 500 == 0) {
            ASSERT_EQ(::symlinkat(outside.constData(), fd, "out"), 0);
            const int file = ::openat(fd, "f.txt", O_WRONLY | O_CREAT, 0644);
            ASSERT_GE(file, 0);
            ::close(file);
            ASSERT_EQ(::mkdirat(fd, "side", 0755), 0);
        }
        ASSERT_EQ(::mkdirat(fd, "dd", 0755), 0) << level;
        // The next level is opened before the current one is closed, since it can only be reached
        // from there. At most two folder descriptors are open at a time, however deep the tree
        // gets.
        const int next = ::openat(fd, "dd", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        ASSERT_GE(fd, 0) << level;
    }
    ::close(fd);

    // Holding one descriptor for each of the 3000 levels would pass the common limit of 1024 open
    // files, so deletion needs a way that does not grow with depth.
    EXPECT_EQ(top->removeTree(QStringLiteral("deep")), 0);
    EXPECT_FALSE(QFileInfo::exists(t.root + QStringLiteral("/deep")));
    // Still there although six links on the way pointed at its folder.
    EXPECT_TRUE(QFileInfo::exists(t.outside + QStringLiteral("/secret.txt")));
}
