#pragma once

#include <QString>

// One program per data folder: two nodes on one folder would serve the same
// node id and write the same settings, spaces and shared text. The lock is
// a file inside the folder, which only its owner can create, locked for as
// long as this object lives (the system drops it with the process, so a
// crash leaves nothing to clean up).
class DataFolderLock
{
public:
    // Tries to take the lock of `folder` (which must exist).
    explicit DataFolderLock(const QString& folder);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    bool isHeld() const { return m_handle >= 0; }
    // Another process holds it (as opposed to a folder where no lock can
    // be made, which error() then explains).
    bool heldByAnother() const { return m_heldByAnother; }
    const QString& error() const { return m_error; }

    static constexpr const char* kFileName = ".instance.lock";

private:
    // A descriptor (a HANDLE's value on Windows); -1 when not held.
    qintptr m_handle = -1;
    bool m_heldByAnother = false;
    QString m_error;
};
