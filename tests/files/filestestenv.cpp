/*
 * Builds the temporary storage setup the file tests share and the small helpers that put files on
 * disk and read them back. The constructor wires the managers over one data folder and runs their
 * start-up task, after which spaces can be added. A tree's state is captured as sorted text, so
 * two states compare as plain lists.
 */
#include "tests/files/filestestenv.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>

FilesTestEnv::FilesTestEnv(std::optional<QString> downloadsFolder)
    : paths(dir.path() + QStringLiteral("/data"))
    , quaymoverMgr(paths)
    , saveDirMgr(paths, quaymoverMgr, clock, std::move(downloadsFolder))
    , fileMgr(saveDirMgr)
{
    runTask(saveDirMgr.init());
}

QString FilesTestEnv::space(const QString& folderName)
{
    const QString folder = dir.path() + QLatin1Char('/') + folderName;
    QDir().mkpath(folder);
    return runTask(saveDirMgr.addAndSaveItem(folder, folderName)).sdId;
}

QByteArray readFile(const QString& path)
{
    // A file that cannot be opened reads as empty, so a caller cannot tell it from an empty one.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
}

QByteArray pngBytes(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

QStringList snapshot(const QString& folder)
{
    QStringList out;
    // On Unix, QDir::System is what brings in links whose target is gone.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        QString line = info.filePath();
        if (info.isSymLink())
            line += QStringLiteral(" -> ") + info.symLinkTarget();
        else if (info.isFile())
            line += QStringLiteral(" = ") + QString::fromLatin1(readFile(info.filePath()).toHex());
        out.append(line);
    }
    // The iterator promises no order, so sorting makes two snapshots comparable.
    out.sort();
    return out;
}
