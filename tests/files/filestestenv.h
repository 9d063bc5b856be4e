#pragma once

#include "core/apppathmgr.h"
#include "files/filemgr.h"
#include "files/quaymovermgr.h"
#include "files/savedirmgr.h"
#include "tests/support/testutils.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <optional>

// A root data folder in a temporary folder, the storage-space manager over
// it and a FileMgr; `space(name)` adds a user space for a fresh folder.
struct FilesTestEnv
{
    explicit FilesTestEnv(std::optional<QString> downloadsFolder = std::nullopt);

    QString root() const { return dir.path() + QStringLiteral("/data/"); }
    // A user space over dir/<folderName>, created; answers its id.
    QString space(const QString& folderName);

    QTemporaryDir dir;
    FakeClock clock;
    AppPathMgr paths;
    QuaymoverMgr quaymoverMgr;
    SaveDirMgr saveDirMgr;
    FileMgr fileMgr;
};

QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);
// A PNG image of that size, as a file would hold it.
QByteArray pngBytes(QSize size);
// Every entry below `folder` (links not followed) with file contents and link
// targets, to show that nothing there changed.
QStringList snapshot(const QString& folder);

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
