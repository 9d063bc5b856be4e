/*
 * Turns a peer's platform text into a rounded tile: a known platform gets its own picture, any
 * other a white question mark on blue. A finished tile can be turned into a grey copy.
 */
#include "ui/desktop/mainnodeiconbuilder.h"

#include "ui/desktop/svgutils.h"
#include "ui/desktop/theme.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

QString MainNodeIconBuilder::iconName(const QString& nodePlat)
{
    // "linux" is ours: peers on Linux would otherwise all be question marks.
    static const std::pair<const char*, const char*> kWords[] = {
        { "windows", "ic_windows" }, { "macos", "ic_mac" },   { "android", "ic_android" },
        { "ios", "ic_iphone" },      { "linux", "ic_linux" },
    };
    const QString plat = nodePlat.toLower();
    // The first word found anywhere in the text wins, so "Windows 11" gives ic_windows. No match
    // gives an empty name, which buildIcon() takes as the sign to draw the question mark.
    for (const auto& [word, icon] : kWords) {
        if (plat.contains(QLatin1String(word)))
            return QLatin1String(icon);
    }
    return {};
}

QPixmap MainNodeIconBuilder::buildIcon(const QString& nodePlat, int size)
{
    const QString name = iconName(nodePlat);
    const qreal ratio = qApp->devicePixelRatio();
    // A size of 45 at ratio 2 makes 90 pixels, while the painting below still counts to 45.
    QPixmap tile(QSize(size, size) * ratio);
    tile.setDevicePixelRatio(ratio);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, size, size), Theme::kNodeIconRadius, Theme::kNodeIconRadius);
    painter.setClipPath(clip);
    if (!name.isEmpty()) {
        painter.drawPixmap(QRect(0, 0, size, size), SvgUtils::getSvgOriginal(name, size, size));
    } else {
        painter.fillRect(QRect(0, 0, size, size), Theme::kThemeBlue);
        // Multiplied first, as 30 / 45 alone is 0 in integers. Size 45 gives 30, with a margin of
        // 7.
        const int glyph = size * 30 / 45;
        painter.drawPixmap(QRect((size - glyph) / 2, (size - glyph) / 2, glyph, glyph),
                           SvgUtils::getSvgCommon(QStringLiteral("ic_question"), Qt::white, glyph, glyph));
    }
    return tile;
}

QPixmap MainNodeIconBuilder::greyed(const QPixmap& pixmap)
{
    // This format stores each pixel as one QRgb with colours not multiplied by alpha, as the loop
    // needs.
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int grey = qGray(line[x]);
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]));
        }
    }
    QPixmap result = QPixmap::fromImage(std::move(image));
    result.setDevicePixelRatio(pixmap.devicePixelRatio());
    return result;
}
