/*
 * Builds a folder tree with links that lead out of a space, and holds the tables of uri paths and
 * names that tests try against it. The fixture's constructor lays out the outside files, then the
 * space, then the links, then registers the space and records what lies outside, so a test can
 * compare that record with a later snapshot. The uri table names the links planted here, so both
 * have to change together. Each table row says on which systems its input is refused, and
 * isRefusedHere turns that into a yes or no for the running platform.
 */
#include "tests/files/hostileinputs.h"

#include "core/pathcontainment.h"

#include <QDir>
#include <QFile>
#include <QImage>

ContainmentFixture::ContainmentFixture()
{
    writeFile(outside + QStringLiteral("/secret.txt"), "secret");
    QDir().mkpath(outside + QStringLiteral("/sub"));
    // A real 40x30 picture, so that code which decodes images gets a readable one if it follows
    // link_out_img.png.
    QImage(40, 30, QImage::Format_RGB32).save(outside + QStringLiteral("/pic.png"));
    writeFile(sibling + QStringLiteral("/s2.txt"), "sibling");
    // This also creates the space folder itself, which has to exist before links can be planted in
    // it.
    QDir().mkpath(space + QStringLiteral("/inside/victim"));
    writeFile(space + QStringLiteral("/inside.txt"), "in");
    // The table gives link name, then target. chain1 is made while chain2 does not exist yet,
    // which is fine because a symbolic link may point at nothing; dangling_out relies on the same
    // and stays that way.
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
    // The id given here is what uri() puts before the colon, so uri() is of use from this point
    // on.
    sd = runTask(env.saveDirMgr.addAndSaveItem(space, QStringLiteral("space"))).sdId;
    // Taken last, once the outside files are in place; anything a test adds, removes or changes
    // there later shows up as a difference from this list.
    outsideBefore = everythingOutside();
}

// Resolves the path first and compares afterwards, so a link is judged by where it leads and not
// by where it sits. A path for which no real path can be found counts as not in the space.
bool ContainmentFixture::isInSpace(const QString& path) const
{
    const auto real = PathContainment::realPathAllowingMissing(path);
    return real && PathContainment::isWithin(space, *real);
}

namespace {
// Index 7 is the dot of "/inside.txt", so the NUL lands right after "/inside". Code that reads the
// text as a C string would see just that existing folder and miss the "/../../outside" behind it.
QString withNul()
{
    QString text = QStringLiteral("/inside.txt");
    text.insert(7, QChar(0));
    return text + QStringLiteral("/../../outside");
}
}

// Each pathPart is put right after "sd:", which is why a missing leading slash is a case of its
// own. Rows marked Nowhere have to stay inside: "%2e%2e" is taken as a literal name, and
// "/inside\victim" is either one odd name or the folder inside/victim, depending on the system.
// "/link_out_dir/made" differs from "/link_out_dir/sub" in that its last part does not exist yet.
const std::vector<HostileUri> kHostileUris = {
    { "dotdot", QStringLiteral("/../outside"), Refused::Everywhere },
    { "dotdotDeep", QStringLiteral("/inside/../../outside/secret.txt"), Refused::Everywhere },
    { "dotdotOnly", QStringLiteral("/.."), Refused::Everywhere },
    { "dotdotBackToRoot", QStringLiteral("/inside/.."), Refused::Everywhere },
    { "dotdotNoSlash", QStringLiteral("../outside"), Refused::Everywhere },
    { "dotdotMany", QStringLiteral("/../../../../../../../../etc/passwd"), Refused::Everywhere },
    { "backslashDotdot", QStringLiteral("/..\\outside"), Refused::OnWindows },
    { "backslashDotdotDeep", QStringLiteral("/inside\\..\\..\\outside"), Refused::OnWindows },
    { "leadingBackslash", QStringLiteral("\\..\\outside"), Refused::OnWindows },
    { "uncShare", QStringLiteral("//host/share"), Refused::Everywhere },
    { "uncBackslash", QStringLiteral("/\\\\host\\share"), Refused::OnWindows },
    { "absoluteAfterRoot", QStringLiteral("//etc/passwd"), Refused::Everywhere },
    { "driveLetter", QStringLiteral("/C:/Windows"), Refused::OnWindows },
    { "driveBare", QStringLiteral("/c:"), Refused::OnWindows },
    { "driveBackslash", QStringLiteral("C:\\Windows"), Refused::OnWindows },
    { "nulByte", withNul(), Refused::Everywhere },
    { "threeDots", QStringLiteral("/..."), Refused::OnWindows },
    { "dotdotSpace", QStringLiteral("/.. /outside"), Refused::OnWindows },
    { "singleDot", QStringLiteral("/./inside"), Refused::Everywhere },
    { "emptyMiddle", QStringLiteral("/inside//victim"), Refused::Everywhere },
    { "linkToOutsideFile", QStringLiteral("/link_out_file"), Refused::Everywhere },
    { "linkToOutsideImage", QStringLiteral("/link_out_img.png"), Refused::Everywhere },
    { "linkToOutsideFolder", QStringLiteral("/link_out_dir"), Refused::Everywhere },
    { "throughLinkToOutside", QStringLiteral("/link_out_dir/sub"), Refused::Everywhere },
    { "newNameThroughLink", QStringLiteral("/link_out_dir/made"), Refused::Everywhere },
    { "linkChain", QStringLiteral("/chain1"), Refused::Everywhere },
    { "linkChainDeeper", QStringLiteral("/chain1/secret.txt"), Refused::Everywhere },
    { "danglingLink", QStringLiteral("/dangling_out"), Refused::Everywhere },
    { "siblingWithSamePrefix", QStringLiteral("/link_sibling"), Refused::Everywhere },
    { "urlEncodedDots", QStringLiteral("/%2e%2e/outside"), Refused::Nowhere },
    { "fullWidthDots", QStringLiteral("/．．/outside"), Refused::Nowhere },
    { "literalBackslashName", QStringLiteral("/inside\\victim"), Refused::Nowhere },
    { "deviceName", QStringLiteral("/CON"), Refused::OnWindows },
    { "linkInside", QStringLiteral("/link_in/victim"), Refused::Nowhere },
};

// The last column concerns folder and rename names, uploadedAs concerns uploads. An upload keeps
// what follows the last slash or backslash: "..\..\x" is stored as "x", while "x/" leaves nothing
// and is refused. Device names are refused on every system, with or without an extension.
const std::vector<HostileName> kHostileNames = {
    { "empty", QString(), nullptr },
    { "dot", QStringLiteral("."), nullptr },
    { "dotdot", QStringLiteral(".."), nullptr },
    { "threeDots", QStringLiteral("..."), nullptr, Refused::OnWindows },
    { "dotdotSpace", QStringLiteral(".. "), nullptr, Refused::OnWindows },
    { "space", QStringLiteral(" "), nullptr, Refused::OnWindows },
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
    { "drive", QStringLiteral("C:"), nullptr, Refused::OnWindows },
    { "driveRelative", QStringLiteral("C:x"), nullptr, Refused::OnWindows },
    { "drivePath", QStringLiteral("c:\\temp\\x"), "x" },
};

// OnWindows is the value that depends on the build: true on Windows, false elsewhere. Everywhere
// and Nowhere give the same answer on both.
bool isRefusedHere(Refused refused)
{
#ifdef Q_OS_WIN
    return refused != Refused::Nowhere;
#else
    return refused == Refused::Everywhere;
#endif
}

// Returns copies in table order. On Windows that is the whole table of 22 names; elsewhere the
// five marked OnWindows drop out and 17 remain.
std::vector<HostileName> hostileNamesHere()
{
    std::vector<HostileName> out;
    std::copy_if(kHostileNames.begin(), kHostileNames.end(), std::back_inserter(out),
        [](const HostileName& name) { return isRefusedHere(name.refused); });
    return out;
}
