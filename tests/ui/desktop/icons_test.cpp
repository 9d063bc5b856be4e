// The artwork in the resources: every file draws with Qt's own SVG renderer
// without complaint, at the size its kind promises, and the tintable glyphs
// hold nothing but black so that a tint replaces their colour whole.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Art that keeps its own colours; every other icon is a tintable glyph.
bool isColourArt(const QString& name)
{
    static const QStringList tiles = {QStringLiteral("logo"), QStringLiteral("ic_windows"),
        QStringLiteral("ic_mac"), QStringLiteral("ic_android"), QStringLiteral("ic_iphone"),
        QStringLiteral("ic_linux"), QStringLiteral("ic_folder")};
    return tiles.contains(name) || name == QStringLiteral("ic_file") || name.startsWith(QStringLiteral("ic_file_"));
}

// What the SVG module says while a file is read and drawn.
QStringList g_svgMessages;
QtMessageHandler g_previousHandler = nullptr;

void collectSvgMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (context.category && QByteArray(context.category).startsWith("qt.svg")) {
        g_svgMessages.append(message);
        return;
    }
    g_previousHandler(type, context, message);
}

QImage draw(QSvgRenderer& renderer, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

struct Coverage
{
    int inked = 0;    // pixels with any alpha
    int coloured = 0; // of those, pixels that are not black
};

Coverage coverageOf(const QImage& image)
{
    Coverage c;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            ++c.inked;
            if (qRed(line[x]) || qGreen(line[x]) || qBlue(line[x]))
                ++c.coloured;
        }
    }
    return c;
}

class Icon : public ::testing::TestWithParam<std::string>
{
protected:
    static void SetUpTestSuite() { g_previousHandler = qInstallMessageHandler(collectSvgMessages); }
    static void TearDownTestSuite() { qInstallMessageHandler(g_previousHandler); }
    void SetUp() override { g_svgMessages.clear(); }
};

TEST_P(Icon, DrawsCleanlyInItsKind)
{
    const QString name = QString::fromStdString(GetParam());
    QSvgRenderer renderer(QStringLiteral(":/icons/%1.svg").arg(name));
    ASSERT_TRUE(renderer.isValid());

    const int box = isColourArt(name) ? 48 : 24;
    EXPECT_EQ(renderer.viewBoxF(), QRectF(0, 0, box, box));

    for (int size : {16, 48}) {
        const Coverage c = coverageOf(draw(renderer, size));
        EXPECT_GT(c.inked, size * size / 50) << "draws next to nothing at " << size << " px";
        if (!isColourArt(name)) {
            EXPECT_EQ(c.coloured, 0) << "a tintable glyph with colour at " << size << " px";
        }
    }
    EXPECT_TRUE(g_svgMessages.isEmpty()) << g_svgMessages.join(QLatin1Char('\n')).toStdString();
}

std::vector<std::string> iconNames()
{
    std::vector<std::string> names;
    const QDir dir(QStringLiteral(":/icons"));
    for (const QString& entry : dir.entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name))
        names.push_back(QFileInfo(entry).completeBaseName().toStdString());
    return names;
}

INSTANTIATE_TEST_SUITE_P(Resources, Icon, ::testing::ValuesIn(iconNames()),
    [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// Every icon name the desktop sources spell out ("logo", "ic_…") is in the
// resources, so that a renamed or lost file is noticed here rather than as a
// blank button. Names put together at run time end in "_" and are left out.
TEST(IconSet, HoldsEveryNameTheSourcesAskFor)
{
    const QRegularExpression reference(QStringLiteral(R"re("(logo|ic_[a-z0-9_]*[a-z0-9])")re"));
    QDirIterator it(QStringLiteral(WHARFLINE_SOURCE_DIR "/ui/desktop"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
        QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        for (const auto& match : reference.globalMatch(text)) {
            EXPECT_TRUE(QFile::exists(QStringLiteral(":/icons/%1.svg").arg(match.captured(1))))
                << QFileInfo(file.fileName()).fileName().toStdString() << " asks for " << match.captured(1).toStdString();
        }
    }
}
}
