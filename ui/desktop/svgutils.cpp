#include "ui/desktop/svgutils.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace {
QPixmap render(const QString& name, const QColor* colour, int width, int height)
{
    // The highest ratio of all screens, so a window moved to a sharper one
    // stays sharp.
    const qreal ratio = qApp->devicePixelRatio();
    const QString key = QStringLiteral("svg:%1:%2:%3x%4@%5")
                            .arg(name, colour ? colour->name(QColor::HexArgb) : QStringLiteral("-"))
                            .arg(width)
                            .arg(height)
                            .arg(ratio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    QImage image(QSize(width, height) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/icons/") + name + QStringLiteral(".svg"));
    {
        QPainter painter(&image);
        renderer.render(&painter);
        if (colour) {
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(image.rect(), *colour);
        }
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(ratio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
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
    for (const int size : { 16, 20, 24, 32, 48 })
        icon.addPixmap(getSvgCommon(name, colour, size, size));
    return icon;
}
