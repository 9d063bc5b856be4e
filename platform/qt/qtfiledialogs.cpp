#include "platform/qt/qtfiledialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

// Parented to the active window so that the dialog is modal to it and
// placed over it.
QStringList QtFileDialogs::openFiles()
{
    return QFileDialog::getOpenFileNames(QApplication::activeWindow());
}

QString QtFileDialogs::saveFile(const QString& suggestedName)
{
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), QString(),
                                        QDir::home().filePath(suggestedName));
}

QString QtFileDialogs::chooseFolder()
{
    return QFileDialog::getExistingDirectory(QApplication::activeWindow());
}
