#pragma once

#include <QString>
#include <QStringList>

// The system's file dialogs, modal to the application's window. Each answers
// nothing ("" or an empty list) when the user cancels.
class FileDialogs
{
public:
    virtual ~FileDialogs() = default;
    // Any file type, several at once.
    virtual QStringList openFiles() = 0;
    // suggestedName: the file name offered in the dialog.
    virtual QString saveFile(const QString& suggestedName) = 0;
    virtual QString chooseFolder() = 0;
};
