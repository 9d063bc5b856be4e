#pragma once

#include <QString>

// Text operations on local paths.
class FilePathUtils
{
public:
    // After the last "/" or backslash; the whole text when there is none.
    static QString getFilename(const QString& path);
    // Before the last platform separator; the whole text when there is none.
    static QString getFileDir(const QString& path);
    // Before the last "/" or backslash; the whole text when there is none.
    static QString getFileDirV2(const QString& path);
};
