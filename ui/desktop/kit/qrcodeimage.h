#pragma once

#include <QImage>
#include <QString>

// A text as a QR code: black modules on white with a quiet zone, drawn
// square at the size asked for.
class QrCodeImage
{
public:
    // A null image when the text cannot be encoded (too long, say).
    static QImage render(const QString& text, int size);
    // One pixel per module, quiet zone included; null on failure.
    static QImage modules(const QString& text);

    // The quiet zone scanners expect around the symbol, in modules.
    static constexpr int kQuietZone = 2;
};
