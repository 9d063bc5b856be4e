#include "ui/desktop/kit/qrcodeimage.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

QImage QrCodeImage::modules(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // Level M: a screen shown to a camera needs little repair, and the
    // symbol stays small enough to read from across a desk.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!code)
        return {};
    const int width = code->width;
    const int side = width + 2 * kQuietZone;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    for (int y = 0; y < width; ++y) {
        uchar* line = image.scanLine(y + kQuietZone);
        for (int x = 0; x < width; ++x) {
            // Bit 0 of each byte is the module's colour; the rest is how
            // libqrencode laid it out.
            if (code->data[y * width + x] & 1)
                line[x + kQuietZone] = 0;
        }
    }
    return image;
}

QImage QrCodeImage::render(const QString& text, int size)
{
    const QImage small = modules(text);
    if (small.isNull() || size <= 0)
        return {};
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    // Whole pixels per module keep the edges sharp; what is left over is
    // spread evenly round the symbol.
    const int scale = std::max(1, size / small.width());
    const int offset = (size - scale * small.width()) / 2;
    QPainter painter(&image);
    painter.drawImage(QRect(offset, offset, scale * small.width(), scale * small.width()), small);
    return image;
}
