/*
 * Turns SVG resources into pixmaps and icons. Both getters end in one renderer, which takes a null
 * tint for art drawn as it is, and QPixmapCache answers repeat requests. Sizes come in as logical
 * pixels and are scaled by the primary screen's ratio.
 */
#include "ui/desktop/svgutils.h"

#include "core/logutils.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmapCache>
#include <QScreen>
#include <QSvgRenderer>

namespace {
qreal primaryRatio()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}
}

QPixmap SvgUtils::getSvgCommon(const QString& name, const QColor& colour, int width, int height)
{
    return render(name, &colour, width, height);
}

QPixmap SvgUtils::getSvgOriginal(const QString& name, int width, int height)
{
    return render(name, nullptr, width, height);
}

QIcon SvgUtils::icon(const QString& name, const QColor& colour)
{
    QIcon icon;
    for (int side : { 16, 20, 24, 32, 48 })
        icon.addPixmap(getSvgCommon(name, colour, side, side));
    return icon;
}

QPixmap SvgUtils::render(const QString& name, const QColor* tint, int width, int height)
{
    const qreal ratio = primaryRatio();
    const QString key = QStringLiteral("svg:%1:%2:%3x%4@%5")
                            .arg(name, tint ? tint->name(QColor::HexArgb) : QStringLiteral("-"))
                            .arg(width)
                            .arg(height)
                            .arg(ratio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;

    QImage image(QSize(width, height) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/icons/%1.svg").arg(name));
    if (!renderer.isValid()) {
        // A bad icon yields a transparent pixmap, which is cached too, so this is not logged again
        // until the entry drops out.
        LogUtils::e(QStringLiteral("no icon ") + name);
    } else {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, width, height));
        if (tint) {
            // SourceIn keeps the alpha already drawn and replaces its colour, so soft edges
            // survive the tint.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(QRectF(0, 0, width, height), *tint);
        }
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}
