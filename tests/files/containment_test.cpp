/*
 * Checks that neither a uri, a name sent by a peer nor a link can lead the file manager outside
 * the folder of its space. Two table-driven suites send hostile uris and names through the
 * operations; each of their tests builds its own ContainmentFixture and, after the calls, compares
 * everythingOutside() with outsideBefore. The plain tests cover the other side: odd but legal
 * names, links that stay inside and a space whose own folder is a link must go on working.
 */
#include "files/fileerrors.h"
#include "files/filenamedmgr.h"
#include "files/localfilethumbmgr.h"
#include "core/pathcontainment.h"
#include "tests/files/hostileinputs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace {
class HostileUris : public ::testing::TestWithParam<HostileUri>
{
};
}

TEST_P(HostileUris, EveryOperationStaysInsideTheSpace)
{
    ContainmentFixture fx;
    const HostileUri& c = GetParam();
    const FileUri target = fx.uri(c.pathPart);
    const QString local = fx.env.dir.path() + QStringLiteral("/local.txt");
    writeFile(local, "local");

    const std::optional<QString> path = fx.env.fileMgr.toFilepath(target);
    // Refusal may depend on the platform, so the same row can take this branch on one system and
    // the else branch on another.
    if (isRefusedHere(c.refused)) {
        EXPECT_FALSE(path.has_value()) << path.value_or(QString()).toStdString();
        EXPECT_FALSE(fx.env.fileMgr.isExist(target));
        EXPECT_FALSE(fx.env.fileMgr.isDir(target).has_value());
        const auto list = runTask(fx.env.fileMgr.getFileList(target));
        ASSERT_FALSE(list.isSuccess());
        EXPECT_EQ(list.errorValue(), FileErrors::notExist());
        const auto json = runTask(fx.env.fileMgr.listFolderJson(target));
        ASSERT_FALSE(json.isSuccess());
        EXPECT_EQ(json.errorValue(), FileErrors::notExist());
        // All four tasks have run before the first result is checked, since the list is built
        // before the loop starts. The listings above answer notExist, while these changes answer
        // invalidParams.
        for (const auto& result : {
                 runTask(fx.env.fileMgr.newFolder(target, QStringLiteral("made"))),
                 runTask(fx.env.fileMgr.renameFolder(target, QStringLiteral("renamed"))),
                 runTask(fx.env.fileMgr.deleteFileUri(target)),
                 runTask(fx.env.fileMgr.addFileToDisk({ local }, target)),
             }) {
            ASSERT_FALSE(result.isSuccess());
            EXPECT_EQ(result.errorValue(), CommonErrors::invalidParams());
        }
        const auto upload = fx.env.fileMgr.resolveForWrite(target, QStringLiteral("up.txt"));
        ASSERT_FALSE(upload.isSuccess());
        EXPECT_EQ(upload.errorValue(), FileErrors::folderMissing());
        const auto thumb = runTask(fx.thumbs.getThumbFilepath(target));
        ASSERT_FALSE(thumb.isSuccess());
        EXPECT_EQ(thumb.errorValue(), CommonErrors::invalidParams());
    } else {
        ASSERT_TRUE(path.has_value());
        EXPECT_TRUE(fx.isInSpace(*path)) << path->toStdString();
        // The results are dropped because an accepted uri may still name something that cannot be
        // renamed or copied into. What counts is where the effects land, which the last check
        // looks at.
        runTask(fx.env.fileMgr.newFolder(target, QStringLiteral("made")));
        runTask(fx.env.fileMgr.renameFolder(target, QStringLiteral("renamed")));
        runTask(fx.env.fileMgr.deleteFileUri(target));
        runTask(fx.env.fileMgr.addFileToDisk({ local }, target));
        const auto upload = fx.env.fileMgr.resolveForWrite(target, QStringLiteral("up.txt"));
        if (upload.isSuccess()) {
            EXPECT_TRUE(fx.isInSpace(upload.data()->path));
        }
    }
    // Runs after both branches, so a call that reports the right error but has already changed
    // something outside fails here too.
    EXPECT_EQ(fx.everythingOutside(), fx.outsideBefore);
}

INSTANTIATE_TEST_SUITE_P(Table, HostileUris, ::testing::ValuesIn(kHostileUris),
    [](const auto& info) { return std::string(info.param.label); });

namespace {
class HostileNames : public ::testing::TestWithParam<HostileName>
{
};
}

TEST_P(HostileNames, NamesFromPeersAreOneComponent)
{
    ContainmentFixture fx;
    const HostileName& c = GetParam();
    const QStringList before = snapshot(fx.space);

    const auto made = runTask(fx.env.fileMgr.newFolder(fx.uri(QStringLiteral("/inside")), c.name));
    ASSERT_FALSE(made.isSuccess());
    EXPECT_EQ(made.errorValue(), FileErrors::newFolderFailed());
    const auto renamed
        = runTask(fx.env.fileMgr.renameFolder(fx.uri(QStringLiteral("/inside/victim")), c.name));
    ASSERT_FALSE(renamed.isSuccess());
    EXPECT_EQ(renamed.errorValue(), FileErrors::renameFailed());
    EXPECT_EQ(snapshot(fx.space), before);

    // Uploads may cut a name down to a harmless last component where newFolder refuses it whole.
    // uploadedAs holds the name that is left, or nothing if the upload must be refused as well.
    const auto upload = fx.env.fileMgr.resolveForWrite(fx.uri(QStringLiteral("/inside")), c.name);
    if (c.uploadedAs) {
        ASSERT_TRUE(upload.isSuccess());
        EXPECT_EQ(
            upload.data()->path, fx.space + QStringLiteral("/inside/") + QString::fromUtf8(c.uploadedAs));
    } else {
        ASSERT_FALSE(upload.isSuccess());
        EXPECT_EQ(upload.errorValue(), FileErrors::internalError());
    }
    EXPECT_EQ(fx.everythingOutside(), fx.outsideBefore);
}

INSTANTIATE_TEST_SUITE_P(Table, HostileNames, ::testing::ValuesIn(hostileNamesHere()),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Containment, OrdinaryLookingNamesAreAccepted)
{
    ContainmentFixture fx;
    // Each name must be taken literally: "%2e%2e" is not decoded to "..", the fullwidth dots are
    // not folded into ASCII ones, and "con-tour" merely begins like the device name CON.
    QStringList names { QStringLiteral("%2e%2e"), QStringLiteral("．．"), QStringLiteral("con-tour"),
        QStringLiteral(".hidden"), QStringLiteral("a..b"), QStringLiteral("12:30 notes") };
    // Windows would read these differently; elsewhere they are plain names.
    for (const HostileName& hostile : kHostileNames) {
        if (!isRefusedHere(hostile.refused) && hostile.refused == Refused::OnWindows)
            names.append(hostile.name);
    }
    for (const QString& name : names) {
        EXPECT_TRUE(runTask(fx.env.fileMgr.newFolder(fx.uri(QStringLiteral("/inside")), name)).isSuccess())
            << name.toStdString();
        EXPECT_TRUE(QFileInfo(fx.space + QStringLiteral("/inside/") + name).isDir());
    }
}

TEST(Containment, ListingShowsLinksInsideAndLeavesOutThoseThatLeadOut)
{
    ContainmentFixture fx;
    for (bool json : { false, true }) {
        QStringList names;
        if (json) {
            const auto result = runTask(fx.env.fileMgr.listFolderJson(fx.uri(QString())));
            ASSERT_TRUE(result.isSuccess());
            for (const auto& item : nlohmann::json::parse(result.data()->toStdString()))
                names.append(FileUri(QString::fromStdString(item["uri"].get<std::string>())).getFilename());
        } else {
            const auto result = runTask(fx.env.fileMgr.getFileList(fx.uri(QString())));
            ASSERT_TRUE(result.isSuccess());
            for (const FileItem& item : *result.data())
                names.append(item.uri.getFilename());
        }
        names.sort();
        EXPECT_EQ(names, (QStringList { "inside", "inside.txt", "link_in" }));
    }
    const auto viaLink = runTask(fx.env.fileMgr.getFileList(fx.uri(QStringLiteral("/link_in"))));
    ASSERT_TRUE(viaLink.isSuccess());
    ASSERT_EQ(viaLink.data()->size(), 1);
    // The child is addressed through the link, as the caller wrote it, and not by the place the
    // link points to.
    EXPECT_EQ(viaLink.data()->at(0).uri.uri(), fx.sd + QStringLiteral(":/link_in/victim"));
}

TEST(Containment, SpaceThatIsItselfALinkStillWorks)
{
    FilesTestEnv env;
    const QString real = env.dir.path() + QStringLiteral("/real");
    writeFile(real + QStringLiteral("/a.txt"), "a");
    ASSERT_TRUE(QFile::link(real, env.dir.path() + QStringLiteral("/alias")));
    const QString sd = runTask(
        env.saveDirMgr.addAndSaveItem(env.dir.path() + QStringLiteral("/alias/"), QStringLiteral("a")))
                           .sdId;
    // The path keeps the alias under which the space was added. A check that compared a resolved
    // file path with the unresolved root would refuse every file in such a space.
    EXPECT_EQ(env.fileMgr.toFilepath(FileUri(sd + QStringLiteral(":/a.txt"))),
        env.dir.path() + QStringLiteral("/alias/a.txt"));
    // This leads to the very file that the space contains, yet it is refused: a uri may not climb
    // above the root, even to come back in.
    EXPECT_FALSE(env.fileMgr.toFilepath(FileUri(sd + QStringLiteral(":/../real/a.txt"))).has_value());
}
