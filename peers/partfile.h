#pragma once

#include <QFile>
#include <QString>

// A download's file while it is being written: a temporary file in the
// target's folder that takes the target's name only when complete, so the
// target never holds a partial body and an older file survives a failure.
class PartFile
{
public:
    explicit PartFile(QString targetPath);
    // Removes the temporary file unless it was committed.
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // Creates missing parent folders and the temporary file.
    bool open(QString* error);
    bool write(const char* data, qint64 size);
    // Replaces the target with what was written.
    bool commit(QString* error);

    QString tempPath() const { return m_file.fileName(); }

private:
    QString m_targetPath;
    QFile m_file;
    bool m_committed = false;
};
