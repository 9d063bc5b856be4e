#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <filesystem>
#include <functional>

class PartFile;

// File queries and small file operations on local paths.
class FileUtils
{
public:
    // A failing query is logged and counts as missing.
    static bool isDirExistSync(const QString& path);
    static QCoro::Task<bool> isDirExist(QString path);
    // Follows links.
    static QCoro::Task<bool> isDir(QString path);
    static bool isFileExistSync(const QString& path);
    static QCoro::Task<bool> isFileExist(QString path);
    // 0 when the size cannot be read.
    static qint64 getFileSizeSync(const QString& path);
    // Replaces an existing target (a link there is replaced, not followed).
    // Runs on a worker thread.
    static QCoro::Task<bool> copyFile(QString from, QString to);
    static bool copyFileSync(const QString& from, const QString& to);
    // Copies `from` into a part file that is not open yet, and commits it.
    static bool copyFileSync(const QString& from, PartFile& to);
    // Failures are ignored.
    static QCoro::Task<> removeFile(QString path);

    // Holds \ / : * ? " < > | or a line feed.
    static bool hasSpecChar(const QString& name);
    // `name` when it is not taken, else the first free of "stem_1.ext" to
    // "stem_999.ext"; the last one tried when all are taken.
    static QString freeName(const QString& name, const std::function<bool(const QString&)>& isTaken);
    // "0B", "5  B", "0.19  KB", "1.0  MB"...
    static QString getPrintFormat(qint64 size);
    // Where to cut a number's text to keep at most two decimals.
    static qsizetype getEndIndex(const QString& text);

    static std::filesystem::path toFsPath(const QString& path);
};
