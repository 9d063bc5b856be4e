#include "ui/desktop/kit/qrcodeimage.h"

#include <gtest/gtest.h>

TEST(QrCodeImage, SquareSymbolThatFollowsTheText)
{
    const QString url = QStringLiteral("http://192.168.1.5:51016");
    const QImage image = QrCodeImage::render(url, 250);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(250, 250));
    EXPECT_NE(image, QrCodeImage::render(QStringLiteral("http://192.168.1.6:51016"), 250));
    EXPECT_EQ(image, QrCodeImage::render(url, 250)) << "the same text draws the same symbol";

    // Module by module: a square with the quiet zone white all round and a
    // finder pattern (dark ring, light ring, dark centre) in the top-left
    // corner, the way readers find the symbol.
    const QImage modules = QrCodeImage::modules(url);
    ASSERT_FALSE(modules.isNull());
    EXPECT_EQ(modules.width(), modules.height());
    const int q = QrCodeImage::kQuietZone;
    const auto dark = [&](int x, int y) { return qGray(modules.pixel(x, y)) < 128; };
    for (int i = 0; i < modules.width(); ++i) {
        EXPECT_FALSE(
            dark(i, 0) || dark(0, i) || dark(i, modules.height() - 1) || dark(modules.width() - 1, i));
    }
    EXPECT_TRUE(dark(q, q));
    EXPECT_TRUE(dark(q + 6, q + 6));
    EXPECT_FALSE(dark(q + 1, q + 1));
    EXPECT_TRUE(dark(q + 3, q + 3));

    EXPECT_TRUE(QrCodeImage::render(QString(8000, QLatin1Char('x')), 250).isNull())
        << "beyond a symbol's capacity";
}
