/*
 * Answers questions about local paths, copies and removes files, and formats sizes and names. The
 * synchronous functions do the work and the coroutines wrap them; of these only copyFile moves to
 * a worker thread, the others run on the caller's. Failures come back as false, 0 or nothing, not
 * as exceptions from the file queries.
 */
#include "files/fileutils.h"

#include "core/logutils.h"
#include "core/partfile.h"

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <charconv>
#include <system_error>

bool FileUtils::isDirExistSync(const QString& path)
{
    std::error_code error;
    const bool isDir = std::filesystem::is_directory(toFsPath(path), error);
    // A missing path, or one that leads through a plain file, is an ordinary "no" and is not
    // logged.
    if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory)
        LogUtils::e(QStringLiteral("isDirExistSync ") + path + QStringLiteral(": ")
            + QString::fromStdString(error.message()));
    return isDir && !error;
}

QCoro::Task<bool> FileUtils::isDirExist(QString path)
{
    co_return isDirExistSync(path);
}

QCoro::Task<bool> FileUtils::isDir(QString path)
{
    co_return QFileInfo(path).isDir();
}

bool FileUtils::isFileExistSync(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // QFileInfo follows links, so a link whose target is gone counts as missing.
    return info.exists() && !info.isDir();
}

QCoro::Task<bool> FileUtils::isFileExist(QString path)
{
    co_return isFileExistSync(path);
}

qint64 FileUtils::getFileSizeSync(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

bool FileUtils::copyFileSync(const QString& from, const QString& to)
{
    // Written beside the target first and renamed over it: the target is
    // replaced whole or not at all.
    PartFile target(to);
    return copyFileSync(from, target);
}

bool FileUtils::copyFileSync(const QString& from, PartFile& to)
{
    QFile source(from);
    QString error;
    if (!source.open(QIODevice::ReadOnly) || !to.open(&error))
        return false;
    // Copies in pieces of 1 MiB, so memory use does not grow with the file. Each early return
    // below leaves the part uncommitted.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 got = source.read(buffer.data(), buffer.size());
        // A negative count is a read error and 0 is the end; taking both as the end would commit a
        // truncated copy.
        if (got < 0)
            return false;
        if (got == 0)
            break;
        if (!to.write(buffer.constData(), got))
            return false;
    }
    if (!to.commit(&error)) {
        LogUtils::e(error);
        return false;
    }
    return true;
}

QCoro::Task<bool> FileUtils::copyFile(QString from, QString to)
{
    // Captures the paths by value, so the job on the other thread owns its own strings.
    auto job = [from, to] { return copyFileSync(from, to); };
    QFuture<bool> future = QtConcurrent::run(std::move(job));
    co_return co_await future;
}

QCoro::Task<> FileUtils::removeFile(QString path)
{
    if (isFileExistSync(path))
        QFile::remove(path);
    co_return;
}

bool FileUtils::hasSpecChar(const QString& name)
{
    static const QString special = QStringLiteral("\\/:*?\"<>|\n");
    return std::any_of(name.begin(), name.end(), [](QChar c) { return special.contains(c); });
}

namespace {
// The shortest text that reads back as the same number, with at least one
// decimal, cut (not rounded) to two decimals.
QString shortDecimal(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    // to_chars writes no terminating zero, so the length comes from the returned pointer.
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text.left(FileUtils::getEndIndex(text));
}
}

QString FileUtils::getPrintFormat(qint64 size)
{
    if (size == 0)
        return QStringLiteral("0B");
    // Each unit takes over at a tenth of its size: 102 stays in bytes, while 200 becomes 0.1953125
    // and prints as "0.19  KB".
    if (size < 102.4)
        return QString::number(size) + QStringLiteral("  B");
    if (size < 102.4 * 1024)
        return shortDecimal(double(size) / 1024) + QStringLiteral("  KB");
    if (size < 102.4 * 1048576)
        return shortDecimal(double(size) / 1048576) + QStringLiteral("  MB");
    return shortDecimal(double(size) / 1073741824) + QStringLiteral("  GB");
}

qsizetype FileUtils::getEndIndex(const QString& text)
{
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    // For "0.1953125" the dot is at 1, so the cut is at 4 and leaves "0.19"; "1.0" is shorter than
    // that and stays whole.
    return dot < 0 ? text.size() : std::min(text.size(), dot + 3);
}

std::filesystem::path FileUtils::toFsPath(const QString& path)
{
    // UTF-16 in, the system's own form out: wide on Windows, UTF-8 elsewhere.
    return std::filesystem::path(path.toStdU16String());
}

QString FileUtils::freeName(const QString& name, const std::function<bool(const QString&)>& isTaken)
{
    // Only the last extension is split off: "a.tar.gz" becomes "a.tar_1.gz". A leading dot counts
    // too, so ".profile" becomes "_1.profile".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    QString candidate = name;
    // The predicate runs at most 999 times; "stem_999" is returned without being asked about, so
    // callers must still cope with a taken name.
    for (int i = 1; i <= 999 && isTaken(candidate); ++i)
        candidate = stem + QLatin1Char('_') + QString::number(i) + extension;
    return candidate;
}
