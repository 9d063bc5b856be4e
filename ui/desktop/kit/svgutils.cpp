/*
 * Turns SVG resources into pixmaps and icons, and picks icon names for files. The public pixmap
 * getters and the icon engine all end in render(), which looks in QPixmapCache first and draws
 * only on a miss. Sizes passed to render() are logical and are multiplied there by the primary
 * screen's ratio, so callers holding device pixels must divide first, as the engine does.
 */
#include "ui/desktop/kit/svgutils.h"

#include "core/logutils.h"
#include "files/filethumbnailmgr.h"
#include "files/filetypeutils.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QScreen>
#include <QSvgRenderer>

namespace {
// Falls back to 1.0 when there is no primary screen.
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

namespace {
// Draws the glyph when a size is asked for, not ahead of time for every
// size a style might want: the window's start renders only what it shows.
class TintedSvgIconEngine : public QIconEngine
{
public:
    TintedSvgIconEngine(QString name, QColor colour)
        : m_name(std::move(name))
        , m_colour(colour)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // pixmap() expects device pixels, hence the multiplication by the target's own ratio.
        painter->drawPixmap(rect, pixmap(rect.size() * painter->device()->devicePixelRatio(), mode, state));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        QColor colour = m_colour;
        // An opaque colour drops to 40% alpha. The alpha is part of the cache key, so the disabled
        // glyph gets its own entry.
        if (mode == QIcon::Disabled)
            colour.setAlphaF(colour.alphaF() * 0.4);
        // Asked for in device pixels; the glyph is drawn sharp at that size.
        const qreal ratio = primaryRatio();
        // Undoes the scaling that render() applies: 48 device pixels at ratio 2 become 24 logical
        // ones, which render() draws as 48 again.
        QPixmap drawn = SvgUtils::getSvgCommon(
            m_name, colour, qRound(size.width() / ratio), qRound(size.height() / ratio));
        return drawn;
    }

    // QIcon calls this when a shared icon has to detach; the copy needs just the name and colour,
    // as drawn pixmaps live in the cache.
    QIconEngine* clone() const override { return new TintedSvgIconEngine(m_name, m_colour); }

private:
    QString m_name;
    QColor m_colour;
};
}

QIcon SvgUtils::icon(const QString& name, const QColor& colour)
{
    // QIcon takes ownership of the engine.
    return QIcon(new TintedSvgIconEngine(name, colour));
}

QPixmap SvgUtils::render(const QString& name, const QColor* tint, int width, int height)
{
    const qreal ratio = primaryRatio();
    // Everything that changes the pixels must be in the key. An untinted ic_eye of 16x16 at ratio
    // 2 gives "svg:ic_eye:-:16x16@2"; the "-" cannot clash with a colour, whose name starts with
    // "#".
    const QString key = QStringLiteral("svg:%1:%2:%3x%4@%5")
                            .arg(name, tint ? tint->name(QColor::HexArgb) : QStringLiteral("-"))
                            .arg(width)
                            .arg(height)
                            .arg(ratio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;

    QImage image(QSize(width, height) * ratio, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so that drawing below uses logical coordinates.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/icons/%1.svg").arg(name));
    if (!renderer.isValid()) {
        // The transparent image is still cached below, so a missing icon is logged again only once
        // its entry has left the cache.
        LogUtils::e(QStringLiteral("no icon ") + name);
    } else {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, width, height));
        if (tint) {
            // SourceIn replaces the colour of what is already drawn and scales the tint by its
            // alpha, so empty areas stay empty and soft edges stay soft.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(QRectF(0, 0, width, height), *tint);
        }
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QString SvgUtils::fileIconName(const QString& fileName, bool isDir)
{
    // Tested before the name, so a folder called "a.png" still gets the folder icon.
    if (isDir)
        return QStringLiteral("ic_folder");
    if (FileTypeUtils::isImg({ fileName }))
        return QStringLiteral("ic_file_image");
    using Kind = FileThumbnailMgr::FileIconKind;
    // There is no default case, which lets the compiler warn when a new kind is left out.
    switch (FileThumbnailMgr::fileIconKind(fileName)) {
    case Kind::Video:
        return QStringLiteral("ic_file_video");
    case Kind::Audio:
        return QStringLiteral("ic_file_audio");
    case Kind::Archive:
        return QStringLiteral("ic_file_archive");
    case Kind::Word:
        return QStringLiteral("ic_file_doc");
    case Kind::Sheet:
    case Kind::Csv:
        return QStringLiteral("ic_file_sheet");
    case Kind::Slides:
        return QStringLiteral("ic_file_slide");
    case Kind::Pdf:
        return QStringLiteral("ic_file_pdf");
    case Kind::Text:
        return QStringLiteral("ic_file_text");
    case Kind::Other:
        break;
    }
    return QStringLiteral("ic_file");
}
