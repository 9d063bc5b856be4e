/*
 * Keeps one file in the data folder open with a share mode of zero; the open handle is itself the
 * lock, so no separate locking call follows.
 */
#include "core/datafolderlock.h"

#include <QDir>

#include <windows.h>

DataFolderLock::DataFolderLock(const QString& folder)
{
    const QString path = QDir::toNativeSeparators(QDir(folder).filePath(QLatin1String(kFileName)));
    // No sharing: a second open of the file fails while this handle lives.
    const HANDLE file = ::CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()),
        GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // Other failures, such as a missing folder, leave heldByAnother() false with just the
        // error text set.
        m_heldByAnother = error == ERROR_SHARING_VIOLATION;
        m_error = QStringLiteral("cannot open %1 (error %2)").arg(path).arg(error);
        return;
    }
    m_handle = reinterpret_cast<qintptr>(file);
}

DataFolderLock::~DataFolderLock()
{
    if (m_handle >= 0)
        ::CloseHandle(reinterpret_cast<HANDLE>(m_handle));
}
