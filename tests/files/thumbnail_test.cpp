/*
 * Checks that pictures in a served folder get small PNG copies in the app's cache, that a copy is
 * reused while it exists, and that unfit files are refused. The picture tests write their input
 * straight to disk through the fixture's folder path and then ask for it by uri, so the same file
 * is reached from two sides. Requests are tasks, which runTask brings to an end before a result is
 * read. The last test stands apart and looks at the names given to cache files.
 */
#include "files/filenamedmgr.h"
#include "files/localfilethumbmgr.h"
#include "files/picexutils.h"
#include "tests/files/filestestenv.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <sys/stat.h>

namespace {
// Members are built in the order written and the later ones are made from env, so it has to stay
// first.
struct ThumbTest : ::testing::Test
{
    FilesTestEnv env;
    QString sd = env.space(QStringLiteral("pics"));
    QString folder = env.dir.path() + QStringLiteral("/pics/");
    FileNamedMgr namedMgr { env.paths, env.clock };
    LocalFileThumbMgr thumbs { env.fileMgr, namedMgr };

    FileUri uri(const QString& name) const { return FileUri(sd + QStringLiteral(":/") + name); }

    // A picture with structure, so a wrong decode shows.
    static QImage picture(int w, int h)
    {
        QImage image(w, h, QImage::Format_RGB32);
        // Red grows with x and green with y: at width 1600, x = 800 gives 255 * 800 / 1600 = 127.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixel(x, y, qRgb(255 * x / w, 255 * y / h, 128));
        return image;
    }

    // A nullopt from here can mean a successful answer without a thumbnail or a failed request,
    // though a failure is also recorded against the test. Where failure is the expected outcome,
    // ask the manager directly.
    std::optional<QString> thumb(const QString& name)
    {
        const auto result = runTask(thumbs.getThumbFilepath(uri(name)));
        EXPECT_TRUE(result.isSuccess()) << name.toStdString();
        return result.isSuccess() ? *result.data() : std::nullopt;
    }
};

// Walks the size of a, so b must be at least as large; alpha is not compared.
int maxChannelDifference(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max({ worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                std::abs(qBlue(p) - qBlue(q)) });
        }
    }
    return worst;
}
}

TEST_F(ThumbTest, LongerSideBecomes80AndTheFileIsPngInTheCache)
{
    // The longer side goes to 80 both ways: 1600x1200 shrinks to 80x60, while 8x8 grows to 80x80.
    // For 1x500 the width would come to 0.16 and is held at 1.
    const struct
    {
        const char* name;
        int w, h;
        QSize expected;
    } cases[] = {
        { "photo.jpg", 1600, 1200, { 80, 60 } },
        { "tall.png", 30, 60, { 40, 80 } },
        { "wide.jpeg", 400, 100, { 80, 20 } },
        { "small.webp", 8, 8, { 80, 80 } },
        { "line.png", 1, 500, { 1, 80 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(picture(c.w, c.h).save(folder + QString::fromUtf8(c.name)));
        const std::optional<QString> path = thumb(QString::fromUtf8(c.name));
        ASSERT_TRUE(path.has_value());
        EXPECT_TRUE(path->startsWith(env.paths.getAppCachePath()));
        EXPECT_TRUE(path->endsWith(QStringLiteral(".jpg")));
        EXPECT_TRUE(readFile(*path).startsWith("\x89PNG\r\n\x1a\n"));
        QImageReader reader(*path);
        EXPECT_EQ(reader.format(), QByteArray("png"));
        const QImage image = reader.read();
        EXPECT_EQ(image.size(), c.expected);
        // The centre keeps the picture's colours (red rises left to right).
        if (image.width() >= 40) {
            // Narrow results are left out because width - 3 would fall outside them: -2 for the
            // one pixel wide picture.
            EXPECT_LT(qRed(image.pixel(2, image.height() / 2)),
                qRed(image.pixel(image.width() - 3, image.height() / 2)));
        }
    }
}

TEST_F(ThumbTest, SecondRequestUsesTheCacheUntilItsFileIsGone)
{
    ASSERT_TRUE(picture(1600, 1200).save(folder + QStringLiteral("a.jpg")));
    const std::optional<QString> first = thumb(QStringLiteral("a.jpg"));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(thumbs.getThumbFilepathCache(uri(QStringLiteral("a.jpg"))), first);

    // Were it decoded again, this would fail.
    writeFile(folder + QStringLiteral("a.jpg"), "no longer an image");
    EXPECT_EQ(thumb(QStringLiteral("a.jpg")), first);

    // The source has to be readable again before the cached copy goes, as the next request must
    // really decode it.
    ASSERT_TRUE(picture(1600, 1200).save(folder + QStringLiteral("a.jpg")));
    ASSERT_TRUE(QFile::remove(*first));
    EXPECT_FALSE(thumbs.getThumbFilepathCache(uri(QStringLiteral("a.jpg"))).has_value());
    const std::optional<QString> second = thumb(QStringLiteral("a.jpg"));
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(*second, *first);
    EXPECT_TRUE(QFile::exists(*second));

    runTask(thumbs.clearCacheFiles());
    EXPECT_FALSE(QFile::exists(*second));
}

TEST_F(ThumbTest, WhatGetsNoThumbnail)
{
    writeFile(folder + QStringLiteral("notes.txt"), "text");
    writeFile(folder + QStringLiteral("fake.png"), "not a png at all");
    writeFile(folder + QStringLiteral("empty.jpg"), "");
    QDir().mkpath(folder + QStringLiteral("folder.png"));
    // Opening a pipe to read normally blocks until someone writes, and nobody does here, so the
    // request has to refuse it without such an open.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("pipe.jpg")).constData(), 0600), 0);
    const QStringList cacheBefore = QDir(env.paths.getAppCachePath()).entryList(QDir::Files);

    EXPECT_EQ(thumb(QStringLiteral("notes.txt")), std::nullopt);
    // No thumbnail is a successful answer for a name that is no picture and for a uri without a
    // colon. The names below look like pictures and end in an error.
    const auto invalid = runTask(thumbs.getThumbFilepath(FileUri(QStringLiteral("nocolon"))));
    ASSERT_TRUE(invalid.isSuccess());
    EXPECT_FALSE(invalid.data()->has_value());
    for (const FileUri& failing : { uri(QStringLiteral("fake.png")), uri(QStringLiteral("empty.jpg")),
             uri(QStringLiteral("folder.png")), uri(QStringLiteral("pipe.jpg")),
             uri(QStringLiteral("missing.png")), FileUri(QStringLiteral("gone:/a.png")) }) {
        const auto result = runTask(thumbs.getThumbFilepath(failing));
        ASSERT_FALSE(result.isSuccess()) << failing.uri().toStdString();
        EXPECT_EQ(result.errorValue(), CommonErrors::invalidParams());
    }
}

TEST_F(ThumbTest, PaletteAndOneBitPngsAreScaledSmoothlyInTrueColour)
{
    // Fine patterns: scaled down 4:1 they must blend to an even mid-tone,
    // not come back re-dithered into the palette.
    QImage stripes(320, 240, QImage::Format_Indexed8);
    stripes.setColorTable({ qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(255, 0, 0) });
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            stripes.setPixel(x, y, y < 120 ? uint(x % 2) : 2u);
    QImage checker(320, 240, QImage::Format_Mono);
    checker.setColorTable({ qRgb(0, 0, 0), qRgb(255, 255, 255) });
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            checker.setPixel(x, y, uint((x + y) % 2));

    for (const auto& [name, source] : { std::pair { QStringLiteral("palette.png"), stripes },
             std::pair { QStringLiteral("mono.png"), checker } }) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(source.save(folder + name));
        // Guards the test itself: had the file been stored in true colour, the palette case would
        // not be tried.
        ASSERT_EQ(QImageReader(folder + name).imageFormat(), source.format());
        const std::optional<QString> path = thumb(name);
        ASSERT_TRUE(path.has_value());
        const QImage image = QImage(*path).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(image.size(), QSize(80, 60));
        // Converted before scaling, so that blended colours outside the palette can be kept.
        const QImage reference = source.convertToFormat(QImage::Format_RGB32)
                                     .scaled(80, 60, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_LE(maxChannelDifference(image, reference), 2);
        // A result pixel covers 4x4 source pixels, half black and half white, so 255 / 2 gives
        // about 127. The points lie above row 30, where the palette picture turns red, and are
        // neighbours, so a dither pattern would show.
        for (const QPoint at : { QPoint(40, 10), QPoint(41, 10), QPoint(40, 11) })
            EXPECT_NEAR(qGreen(image.pixel(at)), 127, 3) << at.x() << "," << at.y();
    }
}

TEST_F(ThumbTest, CacheNamesGrowWithinARun)
{
    // Both names are asked for at the same clock reading, yet the number goes up, so two files
    // made within one millisecond do not collide.
    const QString a = *namedMgr.genCacheJpgFilepath();
    const QString b = *namedMgr.genCacheJpgFilepath();
    EXPECT_EQ(
        a, env.paths.getAppCachePath() + QString::number(env.clock.nowMs() + 1) + QStringLiteral(".jpg"));
    EXPECT_EQ(
        b, env.paths.getAppCachePath() + QString::number(env.clock.nowMs() + 2) + QStringLiteral(".jpg"));
}
