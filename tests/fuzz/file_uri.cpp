// A uri from a peer, as text and resolved inside a space that holds links
// leading out of it (tests/files/hostileinputs.h). Whatever the uri, a file
// opened through it and a place to write to must lie inside the space.
#include "tests/files/hostileinputs.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
ContainmentFixture* fx = nullptr;
QString spaceReal;

bool insideSpace(const QString& path)
{
    return path == spaceReal || path.startsWith(spaceReal + QLatin1Char('/'));
}

QString realPathOf(int fd)
{
    return QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd));
}

void mustBeInside(const QString& path, const char* what)
{
    if (insideSpace(path))
        return;
    std::fprintf(stderr, "%s outside the space: %s\n", what, qPrintable(path));
    std::abort();
}
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    fx = new ContainmentFixture;
    spaceReal = QDir(fx->space).canonicalPath();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const QString name = QString::fromStdString(input.ConsumeRandomLengthString(64));
    QString text = QString::fromStdString(input.ConsumeRemainingBytesAsString());
    // "@" stands for the space's id, which is made anew in every run.
    if (text.startsWith(QLatin1Char('@')))
        text = fx->sd + text.mid(1);

    const FileUri uri(FileMgr::canonicalizeUri(text));
    uri.isValid();
    uri.getDiskId();
    uri.isRootDir();
    uri.getParent().getFilename();
    const FileUri child = uri.child(name);
    FileMgr::isValidName(name);

    FileMgr& files = fx->env.fileMgr;
    if (const auto path = files.toFilepath(uri))
        files.fromPath(*path);
    files.isExist(uri);
    files.isDir(child);
    qint64 fileSize = 0;
    if (const auto file = files.openRegularFile(uri, &fileSize))
        mustBeInside(realPathOf(file->fd()), "opened file");
    const auto target = files.resolveForWrite(uri, name);
    if (target.isSuccess())
        mustBeInside(QFileInfo(target.data()->folder.path()).canonicalFilePath(), "upload folder");
    return 0;
}
