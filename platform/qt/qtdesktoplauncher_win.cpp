#include "platform/qt/qtdesktoplauncher.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

bool QtDesktopLauncher::revealPath(const QString& path)
{
    // Explorer takes "/select," and the path as one argument, never through
    // a shell.
    const QString native = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    return QProcess::startDetached(QStringLiteral("explorer.exe"), { QStringLiteral("/select,") + native });
}
