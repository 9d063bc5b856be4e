#include "files/fileerrors.h"
#include "files/filenamedmgr.h"
#include "files/localfilethumbmgr.h"
#include "files/pathcontainment.h"
#include "tests/files/filestestenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

// A space with links planted in it that lead outside (to a file, a folder, an
// image, through a chain, dangling, to a sibling folder whose name starts
// like the space's), and a link that stays inside.
struct ContainmentFixture
{
    FilesTestEnv env;
    QString base = QFileInfo(env.dir.path()).canonicalFilePath();
    QString space = base + QStringLiteral("/space");
    QString outside = base + QStringLiteral("/outside");
    QString sibling = base + QStringLiteral("/space2");
    QString sd;
    FileNamedMgr namedMgr { env.paths, env.clock };
    LocalFileThumbMgr thumbs { env.fileMgr, namedMgr };
    QStringList outsideBefore;

    ContainmentFixture()
    {
        writeFile(outside + QStringLiteral("/secret.txt"), "secret");
        QDir().mkpath(outside + QStringLiteral("/sub"));
        QImage(40, 30, QImage::Format_RGB32).save(outside + QStringLiteral("/pic.png"));
        writeFile(sibling + QStringLiteral("/s2.txt"), "sibling");
        QDir().mkpath(space + QStringLiteral("/inside/victim"));
        writeFile(space + QStringLiteral("/inside.txt"), "in");
        const std::pair<const char*, QString> links[] = {
            { "link_in", space + QStringLiteral("/inside") },
            { "link_out_file", outside + QStringLiteral("/secret.txt") },
            { "link_out_img.png", outside + QStringLiteral("/pic.png") },
            { "link_out_dir", outside },
            { "chain1", space + QStringLiteral("/chain2") },
            { "chain2", outside },
            { "dangling_out", outside + QStringLiteral("/nothing") },
            { "link_sibling", sibling },
        };
        for (const auto& [name, target] : links)
            EXPECT_TRUE(QFile::link(target, space + QLatin1Char('/') + QLatin1String(name))) << name;
        sd = runTask(env.saveDirMgr.addAndSaveItem(space, QStringLiteral("space"))).sdId;
        outsideBefore = everythingOutside();
    }

    QStringList everythingOutside() const { return snapshot(outside) + snapshot(sibling); }
    FileUri uri(const QString& pathPart) const { return FileUri(sd + QLatin1Char(':') + pathPart); }
    bool isInSpace(const QString& path) const
    {
        const auto real = PathContainment::realPathAllowingMissing(path);
        return real && PathContainment::isWithin(space, *real);
    }
};

namespace {
struct HostileUri
{
    const char* label;
    QString pathPart;
    // Refused outright; otherwise it must stay a literal name in the space.
    bool refused;
};

QString withNul()
{
    QString text = QStringLiteral("/inside.txt");
    text.insert(7, QChar(0));
    return text + QStringLiteral("/../../outside");
}

const HostileUri kHostileUris[] = {
    { "dotdot", QStringLiteral("/../outside"), true },
    { "dotdotDeep", QStringLiteral("/inside/../../outside/secret.txt"), true },
    { "dotdotOnly", QStringLiteral("/.."), true },
    { "dotdotBackToRoot", QStringLiteral("/inside/.."), true },
    { "dotdotNoSlash", QStringLiteral("../outside"), true },
    { "dotdotMany", QStringLiteral("/../../../../../../../../etc/passwd"), true },
    { "backslashDotdot", QStringLiteral("/..\\outside"), true },
    { "backslashDotdotDeep", QStringLiteral("/inside\\..\\..\\outside"), true },
    { "leadingBackslash", QStringLiteral("\\..\\outside"), true },
    { "uncShare", QStringLiteral("//host/share"), true },
    { "uncBackslash", QStringLiteral("/\\\\host\\share"), true },
    { "absoluteAfterRoot", QStringLiteral("//etc/passwd"), true },
    { "driveLetter", QStringLiteral("/C:/Windows"), true },
    { "driveBare", QStringLiteral("/c:"), true },
    { "driveBackslash", QStringLiteral("C:\\Windows"), true },
    { "nulByte", withNul(), true },
    { "threeDots", QStringLiteral("/..."), true },
    { "dotdotSpace", QStringLiteral("/.. /outside"), true },
    { "singleDot", QStringLiteral("/./inside"), true },
    { "emptyMiddle", QStringLiteral("/inside//victim"), true },
    { "linkToOutsideFile", QStringLiteral("/link_out_file"), true },
    { "linkToOutsideImage", QStringLiteral("/link_out_img.png"), true },
    { "linkToOutsideFolder", QStringLiteral("/link_out_dir"), true },
    { "throughLinkToOutside", QStringLiteral("/link_out_dir/sub"), true },
    { "newNameThroughLink", QStringLiteral("/link_out_dir/made"), true },
    { "linkChain", QStringLiteral("/chain1"), true },
    { "linkChainDeeper", QStringLiteral("/chain1/secret.txt"), true },
    { "danglingLink", QStringLiteral("/dangling_out"), true },
    { "siblingWithSamePrefix", QStringLiteral("/link_sibling"), true },
    { "urlEncodedDots", QStringLiteral("/%2e%2e/outside"), false },
    { "fullWidthDots", QStringLiteral("/．．/outside"), false },
    { "literalBackslashName", QStringLiteral("/inside\\victim"), false },
    { "deviceNameOnThisSystem", QStringLiteral("/CON"), false },
    { "linkInside", QStringLiteral("/link_in/victim"), false },
};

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
    if (c.refused) {
        EXPECT_FALSE(path.has_value()) << path.value_or(QString()).toStdString();
        EXPECT_FALSE(fx.env.fileMgr.isExist(target));
        EXPECT_FALSE(fx.env.fileMgr.isDir(target).has_value());
        const auto list = runTask(fx.env.fileMgr.getFileList(target));
        ASSERT_FALSE(list.isSuccess());
        EXPECT_EQ(list.errorValue(), FileErrors::notExist());
        const auto json = runTask(fx.env.fileMgr.listFolderJson(target));
        ASSERT_FALSE(json.isSuccess());
        EXPECT_EQ(json.errorValue(), FileErrors::notExist());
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
        runTask(fx.env.fileMgr.newFolder(target, QStringLiteral("made")));
        runTask(fx.env.fileMgr.renameFolder(target, QStringLiteral("renamed")));
        runTask(fx.env.fileMgr.deleteFileUri(target));
        runTask(fx.env.fileMgr.addFileToDisk({ local }, target));
        const auto upload = fx.env.fileMgr.resolveForWrite(target, QStringLiteral("up.txt"));
        if (upload.isSuccess()) {
            EXPECT_TRUE(fx.isInSpace(*upload.data()));
        }
    }
    EXPECT_EQ(fx.everythingOutside(), fx.outsideBefore);
}

INSTANTIATE_TEST_SUITE_P(Table, HostileUris, ::testing::ValuesIn(kHostileUris),
    [](const auto& info) { return std::string(info.param.label); });

namespace {
struct HostileName
{
    const char* label;
    QString name;
    // Where an upload of that name is stored inside "inside/"; none: refused.
    const char* uploadedAs;
};

const HostileName kHostileNames[] = {
    { "empty", QString(), nullptr },
    { "dot", QStringLiteral("."), nullptr },
    { "dotdot", QStringLiteral(".."), nullptr },
    { "threeDots", QStringLiteral("..."), nullptr },
    { "dotdotSpace", QStringLiteral(".. "), nullptr },
    { "space", QStringLiteral(" "), nullptr },
    { "slash", QStringLiteral("a/b"), "b" },
    { "dotdotSlash", QStringLiteral("../x"), "x" },
    { "backslash", QStringLiteral("a\\b"), "b" },
    { "dotdotBackslash", QStringLiteral("..\\..\\x"), "x" },
    { "trailingSlash", QStringLiteral("x/"), nullptr },
    { "nul", QStringLiteral("x") + QChar(0) + QStringLiteral("y"), nullptr },
    { "con", QStringLiteral("CON"), nullptr },
    { "nulTxt", QStringLiteral("nul.txt"), nullptr },
    { "com1", QStringLiteral("Com1"), nullptr },
    { "lpt9", QStringLiteral("LPT9.log"), nullptr },
    { "comSuperscript", QStringLiteral("COM¹"), nullptr },
    { "auxSpace", QStringLiteral("aux .txt"), nullptr },
    { "conin", QStringLiteral("CONIN$"), nullptr },
    { "drive", QStringLiteral("C:"), nullptr },
    { "driveRelative", QStringLiteral("C:x"), nullptr },
    { "drivePath", QStringLiteral("c:\\temp\\x"), "x" },
};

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

    const auto upload = fx.env.fileMgr.resolveForWrite(fx.uri(QStringLiteral("/inside")), c.name);
    if (c.uploadedAs) {
        ASSERT_TRUE(upload.isSuccess());
        EXPECT_EQ(*upload.data(), fx.space + QStringLiteral("/inside/") + QString::fromUtf8(c.uploadedAs));
    } else {
        ASSERT_FALSE(upload.isSuccess());
        EXPECT_EQ(upload.errorValue(), FileErrors::internalError());
    }
    EXPECT_EQ(fx.everythingOutside(), fx.outsideBefore);
}

INSTANTIATE_TEST_SUITE_P(Table, HostileNames, ::testing::ValuesIn(kHostileNames),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Containment, OrdinaryLookingNamesAreAccepted)
{
    ContainmentFixture fx;
    for (const QString& name : { QStringLiteral("%2e%2e"), QStringLiteral("．．"), QStringLiteral("con-tour"),
             QStringLiteral(".hidden"), QStringLiteral("a..b"), QStringLiteral("12:30 notes") }) {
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
    EXPECT_EQ(env.fileMgr.toFilepath(FileUri(sd + QStringLiteral(":/a.txt"))),
        env.dir.path() + QStringLiteral("/alias/a.txt"));
    EXPECT_FALSE(env.fileMgr.toFilepath(FileUri(sd + QStringLiteral(":/../real/a.txt"))).has_value());
}
