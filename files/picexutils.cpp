/*
 * Reads picture sizes, decodes pictures to a wanted size and saves pictures as PNG. The functions
 * that take a path open the file and pass it to the overload that works on a device. The two
 * coroutines run the blocking functions through QtConcurrent::run and log after co_await, not
 * inside the job. Failure comes back as a value: an invalid or 0 × 0 size, a null image, or saved
 * left false.
 */
#include "files/picexutils.h"

#include "core/logutils.h"
#include "core/savefileutils.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

QSize PicExUtils::getPicSizeSync(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = path + QStringLiteral(": ") + file.errorString();
        return {};
    }
    return getPicSizeSync(file, error);
}

QSize PicExUtils::getPicSizeSync(QIODevice& file, QString* error)
{
    file.seek(0);
    QImageReader reader(&file);
    const QSize size = reader.size();
    if (!size.isValid() && error)
        *error = reader.errorString();
    return size;
}

QCoro::Task<QSize> PicExUtils::getPicSizeEx(QString path)
{
    QString error;
    // The job writes error through a reference into this coroutine's frame; it is read after
    // co_await, when the job has finished with it.
    auto job = [path, &error] { return getPicSizeSync(path, &error); };
    QFuture<QSize> future = QtConcurrent::run(std::move(job));
    const QSize size = co_await future;
    if (size.isValid())
        co_return size;
    LogUtils::e(error);
    co_return QSize(0, 0);
}

QImage PicExUtils::loadImageByFile(const QString& path, int height, int width)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return loadImage(file, height, width);
}

// Height comes before width here, while QSize and scaled() take width first: loadImage(file, 50,
// 80) gives a picture 80 wide and 50 high. The aspect ratio is not kept.
QImage PicExUtils::loadImage(QIODevice& file, int height, int width)
{
    file.seek(0);
    QImageReader reader(&file);
    const QImage::Format format = reader.imageFormat();
    // Palette pictures scaled while still indexed come out re-dithered and
    // noisy: decode them whole, go to true colour, then scale smoothly.
    if (format == QImage::Format_Indexed8 || format == QImage::Format_Mono
        || format == QImage::Format_MonoLSB) {
        QImage full = reader.read();
        if (full.isNull())
            return {};
        full = full.convertToFormat(
            full.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        return full.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // JPEG decodes straight at the reduced size (libjpeg scales while
    // decoding), which is what keeps thumbnails of photos cheap.
    reader.setScaledSize(QSize(width, height));
    return reader.read();
}

PicExUtils::SaveTimes PicExUtils::saveImgToFileSync(const QImage& picture, const QString& path)
{
    SaveTimes times;
    times.size = picture.size();
    QElapsedTimer timer;
    timer.start();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Encoding goes to memory first, so a failure returns before path is touched, with saved false
    // and the size already filled in.
    if (!picture.save(&buffer, "PNG") || png.isEmpty())
        return times;
    // restart() returns the encoding time and starts again from zero, so writeMs below holds the
    // writing alone.
    times.encodeMs = timer.restart();
    times.saved = SaveFileUtils::replaceWhole(path, png);
    times.writeMs = timer.elapsed();
    return times;
}

void PicExUtils::printSaveTimes(const SaveTimes& times)
{
    LogUtils::d(QStringLiteral("to png byte cost time = ") + QString::number(times.encodeMs)
        + QStringLiteral(" size = ") + QString::number(times.size.width()) + QLatin1Char('x')
        + QString::number(times.size.height()));
    if (times.saved)
        LogUtils::d(QStringLiteral("save cost time ") + QString::number(times.writeMs));
}

QCoro::Task<bool> PicExUtils::saveImgToFile(QImage picture, QString path)
{
    // The job holds its own picture and path; copying a QImage shares the pixels, so this is
    // cheap.
    auto job = [picture, path] { return saveImgToFileSync(picture, path); };
    QFuture<SaveTimes> future = QtConcurrent::run(std::move(job));
    const SaveTimes times = co_await future;
    printSaveTimes(times);
    co_return times.saved;
}
