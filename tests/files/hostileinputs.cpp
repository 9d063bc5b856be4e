#include "tests/files/hostileinputs.h"

#include "core/pathcontainment.h"

#include <QDir>
#include <QFile>
#include <QImage>

ContainmentFixture::ContainmentFixture()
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

bool ContainmentFixture::isInSpace(const QString& path) const
{
    const auto real = PathContainment::realPathAllowingMissing(path);
    return real && PathContainment::isWithin(space, *real);
}

namespace {
QString withNul()
{
    QString text = QStringLiteral("/inside.txt");
    text.insert(7, QChar(0));
    return text + QStringLiteral("/../../outside");
}
}

const std::vector<HostileUri> kHostileUris = {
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

const std::vector<HostileName> kHostileNames = {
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
