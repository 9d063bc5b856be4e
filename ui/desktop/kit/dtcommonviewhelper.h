#pragma once

#include <QStringList>

#include <qcoro/qcorotask.h>

class FileDialogs;
class QWidget;

// "Save as" for files shown in the desktop views. Copies run on a worker
// under the loading overlay of context's window; a failure is logged and
// shows nothing.
class DTCommonViewHelper
{
public:
    explicit DTCommonViewHelper(FileDialogs& dialogs);

    // Asks for a target, offering the file's own name; a file already
    // there is replaced, as the save dialog has asked the user about it.
    QCoro::Task<> saveFile(QWidget* context, QString path);
    // One path: saveFile. Otherwise asks for a folder and copies each file
    // into it, in order, under its own name.
    QCoro::Task<> saveFiles(QWidget* context, QStringList paths);

    // name, or the first of "stem (1).ext", "stem (2).ext", ... that names
    // nothing in folder. The folder dialog asks nothing about files already
    // there, so they are never replaced.
    static QString freeName(const QString& folder, const QString& name);

private:
    FileDialogs& m_dialogs;
};
