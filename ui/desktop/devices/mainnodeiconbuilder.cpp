#include "ui/desktop/devices/mainnodeiconbuilder.h"

#include "ui/desktop/kit/svgutils.h"
#include "ui/desktop/kit/theme.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

namespace {
// A transparent size × size picture at the screen's pixel ratio.
QPixmap clearTile(int size)
{
    const qreal ratio = qApp->devicePixelRatio();
    QPixmap tile(QSize(size, size) * ratio);
    tile.setDevicePixelRatio(ratio);
    tile.fill(Qt::transparent);
    return tile;
}
}

QString MainNodeIconBuilder::iconName(const QString& nodePlat)
{
    // "linux" is ours: peers on Linux would otherwise all be question marks.
    static const std::pair<const char*, const char*> kWords[] = {
        { "windows", "ic_windows" },
        { "macos", "ic_mac" },
        { "android", "ic_android" },
        { "ios", "ic_iphone" },
        { "linux", "ic_linux" },
    };
    const QString plat = nodePlat.toLower();
    for (const auto& [word, icon] : kWords) {
        if (plat.contains(QLatin1String(word)))
            return QLatin1String(icon);
    }
    return {};
}

QPixmap MainNodeIconBuilder::buildIcon(const QString& nodePlat, int size)
{
    const QString name = iconName(nodePlat);
    QPixmap tile = clearTile(size);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, size, size), Theme::kNodeIconRadius, Theme::kNodeIconRadius);
    painter.setClipPath(clip);
    if (!name.isEmpty()) {
        painter.drawPixmap(QRect(0, 0, size, size), SvgUtils::getSvgOriginal(name, size, size));
    } else {
        painter.fillRect(QRect(0, 0, size, size), Theme::kThemeBlue);
        const int glyph = size * 30 / 45;
        painter.drawPixmap(QRect((size - glyph) / 2, (size - glyph) / 2, glyph, glyph),
            SvgUtils::getSvgCommon(QStringLiteral("ic_question"), Qt::white, glyph, glyph));
    }
    return tile;
}

QColor MainNodeIconBuilder::avatarColour(const QString& nodeId)
{
    // A stable hash (qHash is seeded per run), spread over the hue circle;
    // saturation and lightness keep white text readable on every hue.
    const QByteArray digest = QCryptographicHash::hash(nodeId.toUtf8(), QCryptographicHash::Md5);
    const int hue = (quint8(digest[0]) << 8 | quint8(digest[1])) % 360;
    return QColor::fromHsl(hue, 150, 105);
}

QPixmap MainNodeIconBuilder::buildAvatar(
    const QString& nodeId, const QString& name, const QString& nodePlat, int size)
{
    QPixmap tile = clearTile(size);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, size, size);
    painter.setPen(Qt::NoPen);
    painter.setBrush(avatarColour(nodeId));
    painter.drawRoundedRect(square, Theme::kNodeIconRadius, Theme::kNodeIconRadius);

    // The first character as a person reads it (a surrogate pair or a
    // combined letter stays whole).
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name.trimmed());
    const qsizetype end = graphemes.toNextBoundary();
    const QString initial = end > 0 ? name.trimmed().left(end).toUpper() : QStringLiteral("?");
    // The platform badge on a white ring in the lower right corner; the
    // letter keeps clear of it. An unknown platform gets no badge: a
    // question mark says nothing here.
    const int badge = size * 2 / 5;
    const bool hasBadge = !iconName(nodePlat).isEmpty();
    QFont font = qApp->font();
    font.setPixelSize(size * 2 / 5);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(
        hasBadge ? square.adjusted(0, 0, -badge / 3.0, -badge / 3.0) : square, Qt::AlignCenter, initial);

    if (hasBadge) {
        const QRect badgeRect(size - badge, size - badge, badge, badge);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(badgeRect.adjusted(-2, -2, 0, 0), 3, 3);
        painter.drawPixmap(badgeRect, buildIcon(nodePlat, badge));
    }
    return tile;
}

QPixmap MainNodeIconBuilder::greyed(const QPixmap& pixmap)
{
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
