/*
 * Runs the open dialog and keeps the paths that are files, in the order the dialog gave them.
 */
#include "ui/desktop/kit/fileselector.h"

#include "core/logutils.h"
#include "platform/filedialogs.h"

#include <QFileInfo>

#include <exception>

FileSelector::FileSelector(FileDialogs& dialogs)
    : m_dialogs(dialogs)
{
}

QStringList FileSelector::selectFile()
{
    QStringList chosen;
    try {
        chosen = m_dialogs.openFiles();
    } catch (const std::exception& error) {
        LogUtils::e(QStringLiteral("selectFile: ") + QString::fromUtf8(error.what()));
        return {};
    }
    QStringList files;
    for (const QString& path : chosen) {
        LogUtils::d(path);
        if (!QFileInfo(path).isFile()) {
            LogUtils::d(QStringLiteral("文件不存在"));
            continue;
        }
        // Only accepted files count, so skipped paths use up no place; of 45 valid ones the last 5
        // are dropped.
        if (files.size() < kMaxFiles)
            files.append(path);
    }
    return files;
}
