#pragma once

#include <QFile>
#include <QString>

// A received file while it is being written: a temporary file in the
// target's folder that takes the target's name only when complete, so the
// target never holds a partial body and an older file survives a failure.
// Where the system allows it (Linux O_TMPFILE) the temporary file has no
// name until commit, so no listing shows it and not even a crash leaves it
// behind; elsewhere it is a hidden ".<name>.<random>.part".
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

private:
    bool openUnnamed();
    bool openNamed();
    // Gives the unnamed file a temporary name beside the target.
    bool linkUnnamed(QString* error);
    static QString tempName(const QString& targetName);

    QString m_targetPath;
    QFile m_file;
    // Path of the named temporary file; "" while it has none.
    QString m_tempPath;
    bool m_committed = false;
};
