#pragma once

#include <QIODevice>
#include <QImage>
#include <QSize>
#include <QString>

#include <qcoro/qcorotask.h>

// Image reading and PNG writing for thumbnails. The *Sync functions block
// and may run on a worker thread; they touch no shared state.
class PicExUtils
{
public:
    // The size from the image header; invalid with `error` set on failure.
    static QSize getPicSizeSync(const QString& path, QString* error = nullptr);
    // The same from an open file, read from its start.
    static QSize getPicSizeSync(QIODevice& file, QString* error = nullptr);
    // 0 × 0 (logged) when the header cannot be read. Runs on a worker.
    static QCoro::Task<QSize> getPicSizeEx(QString path);

    // The first frame at width × height; null when it cannot be decoded.
    static QImage loadImageByFile(const QString& path, int height, int width);
    // The same from an open file, read from its start.
    static QImage loadImage(QIODevice& file, int height, int width);

    struct SaveTimes
    {
        bool saved = false;
        qint64 encodeMs = 0;
        qint64 writeMs = 0;
        QSize size;
    };
    // PNG-encodes the picture and writes it to path.
    static SaveTimes saveImgToFileSync(const QImage& picture, const QString& path);
    // The console lines that report a save's cost.
    static void printSaveTimes(const SaveTimes& times);
    // Encodes and writes on a worker; false when encoding yields nothing.
    static QCoro::Task<bool> saveImgToFile(QImage picture, QString path);
};
