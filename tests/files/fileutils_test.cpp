/*
 * Pins the exact results of the small helpers for sizes, names, paths, file types and thumbnail
 * rectangles. Each test runs literal inputs against literal answers and shares no state with the
 * others. Many rows sit on either side of a limit, so a changed comparison or rounding shows up at
 * once.
 */
#include "files/filemgr.h"
#include "files/filepathutils.h"
#include "files/filetypeutils.h"
#include "files/fileutils.h"
#include "files/matrixutilsex.h"

#include <gtest/gtest.h>

TEST(FileUtils, PrintFormat)
{
    // The next unit takes over once the value reaches a tenth of it: 102 / 1024 is 0.0996 and
    // stays in bytes, 103 / 1024 is 0.1005 and becomes KB. Decimals are cut, not rounded: 104857 /
    // 1024 is 102.3994 and prints 102.39.
    const std::pair<qint64, const char*> cases[] = {
        { 0, "0B" },
        { 5, "5  B" },
        { 102, "102  B" },
        { 103, "0.10  KB" },
        { 200, "0.19  KB" },
        { 1024, "1.0  KB" },
        { 1536, "1.5  KB" },
        { 104857, "102.39  KB" },
        { 104858, "0.10  MB" },
        { 1048576, "1.0  MB" },
        { 107374182, "102.39  MB" },
        { 107374183, "0.10  GB" },
        { 5368709120, "5.0  GB" },
        { 1'000'000'000'000'000'000, "931322574.61  GB" },
    };
    for (const auto& [size, text] : cases)
        EXPECT_EQ(FileUtils::getPrintFormat(size), QString::fromUtf8(text)) << size;
    // The index is where the number's text is cut, two digits after the point at most: "0.1953125"
    // is cut at 4 to "0.19", and shorter texts stay whole.
    EXPECT_EQ(FileUtils::getEndIndex(QStringLiteral("12")), 2);
    EXPECT_EQ(FileUtils::getEndIndex(QStringLiteral("0.1953125")), 4);
    EXPECT_EQ(FileUtils::getEndIndex(QStringLiteral("1.0")), 3);
}

TEST(FileUtils, SpecialCharacters)
{
    // A line feed is refused, while the tab in the next list is allowed.
    for (const char* name : { "a\\b", "a/b", "a:b", "a*b", "a?b", "a\"b", "a<b", "a>b", "a|b", "a\nb" })
        EXPECT_TRUE(FileUtils::hasSpecChar(QString::fromUtf8(name))) << name;
    for (const char* name : { "plain.txt", "中文 名", "a\tb", "a'b" })
        EXPECT_FALSE(FileUtils::hasSpecChar(QString::fromUtf8(name))) << name;
}

TEST(FilePathUtils, SplitsAtEitherSeparator)
{
    // The cut is at the last separator of either kind, so "C:\x/y" splits at the slash. A path
    // with no separator comes back whole as both name and folder.
    const struct
    {
        const char* path;
        const char* filename;
        const char* dirV2;
    } cases[] = {
        { "/a/b.txt", "b.txt", "/a" },
        { "C:\\x\\y.jpg", "y.jpg", "C:\\x" },
        { "C:\\x/y", "y", "C:\\x" },
        { "name", "name", "name" },
        { "dir/", "", "dir" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FilePathUtils::getFilename(QString::fromUtf8(c.path)), QString::fromUtf8(c.filename))
            << c.path;
        EXPECT_EQ(FilePathUtils::getFileDirV2(QString::fromUtf8(c.path)), QString::fromUtf8(c.dirV2))
            << c.path;
    }
    EXPECT_EQ(FilePathUtils::getFileDir(QStringLiteral("/a/b")), QStringLiteral("/a"));
}

TEST(FileMgr, CanonicalizeUri)
{
    // Backslashes turn into slashes first, then each pair of slashes becomes one in a single pass.
    // Three slashes therefore leave two.
    const std::pair<const char*, const char*> cases[] = {
        { "C:\\Users\\me\\", "C:/Users/me/" },
        { "a//b", "a/b" },
        { "a///b", "a//b" },
        { "\\\\host\\share", "/host/share" },
        { "plain", "plain" },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(FileMgr::canonicalizeUri(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(FileTypeUtils, ExtensionSets)
{
    EXPECT_EQ(FileTypeUtils::getExtension(QStringLiteral("A.Photo.JPG")), QStringLiteral(".jpg"));
    EXPECT_EQ(FileTypeUtils::getExtension(QStringLiteral("notes")), QString());
    // Every name must be of the type, in any letter case. An empty list passes because no name
    // fails.
    EXPECT_TRUE(FileTypeUtils::isImg({ QStringLiteral("a.PNG"), QStringLiteral("b.webp") }));
    EXPECT_FALSE(FileTypeUtils::isImg({ QStringLiteral("a.png"), QStringLiteral("b.txt") }));
    EXPECT_TRUE(FileTypeUtils::isImg({}));
    EXPECT_TRUE(FileTypeUtils::isVideo({ QStringLiteral("clip.ts") }));
    EXPECT_TRUE(FileTypeUtils::isXxxType(
        { QStringLiteral("t.cvs"), QStringLiteral("T.CSV") }, FileTypeUtils::csvSet()));
    EXPECT_FALSE(FileTypeUtils::isXxxType({ QStringLiteral("t.tsv") }, FileTypeUtils::csvSet()));
}

TEST(MatrixUtilsEx, LongerSideBecomes80)
{
    // The other side scales along and loses its fraction: 3 x 7 gives 3 * 80 / 7 = 34. It never
    // drops below 1, as 1 x 1000 shows, and small pictures are enlarged too.
    const struct
    {
        int w, h, tw, th;
    } cases[] = {
        { 1600, 1200, 80, 60 },
        { 30, 60, 40, 80 },
        { 80, 80, 80, 80 },
        { 4000, 3000, 80, 60 },
        { 3, 7, 34, 80 },
        { 1, 1000, 1, 80 },
        { 1000, 1, 80, 1 },
        { 10, 10, 80, 80 },
    };
    for (const auto& c : cases) {
        const QRect rect = MatrixUtilsEx::centerRect(c.w, c.h);
        EXPECT_EQ(rect.size(), QSize(c.tw, c.th)) << c.w << "x" << c.h;
        // The rectangle is centred in an 80 x 80 square with integer division: a width of 34 gives
        // x = 23, a width of 1 gives x = 39.
        EXPECT_EQ(rect.x(), (80 - c.tw) / 2);
        EXPECT_EQ(rect.y(), (80 - c.th) / 2);
    }
    EXPECT_FALSE(MatrixUtilsEx::centerRect(0, 0).isValid());
}
