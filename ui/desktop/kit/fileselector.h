#pragma once

#include <QStringList>

class FileDialogs;

// Picks files to send with the system's open dialog.
class FileSelector
{
public:
    explicit FileSelector(FileDialogs& dialogs);

    // Existing files of any type, at most the first kMaxFiles; empty when
    // the user cancels or the dialog fails.
    QStringList selectFile();

    static constexpr int kMaxFiles = 40;

private:
    FileDialogs& m_dialogs;
};
