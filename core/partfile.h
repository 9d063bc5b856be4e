#pragma once

#include "core/beneathroot.h"

#include <QFile>
#include <QString>

// A received file while it is being written: a temporary file that takes
// the target's name only when complete, so the target never holds a partial
// body and an older file survives a failure. Where the system allows it
// (Linux O_TMPFILE) the temporary file has no name until commit, so no
// listing shows it and not even a crash leaves it behind; elsewhere it is a
// hidden ".<name>.<random>.part". Every step acts on the open folder, so a
// link swapped in for the folder's path meanwhile changes nothing.
class PartFile
{
public:
    // Into `targetPath` (absolute), whose folder is made when missing.
    explicit PartFile(QString targetPath);
    // Into `name` inside an open folder.
    PartFile(DirHandle folder, QString name);
    // Removes the temporary file unless it was committed.
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // Creates the temporary file (and, for a path, the missing folders).
    bool open(QString* error);
    bool write(const char* data, qint64 size);
    // From now on the file is meant for `name` in `folder`: the target was
    // learnt only after the content began to arrive. The content stays
    // where it is until commit moves it.
    void retarget(DirHandle folder, QString name);
    // Replaces the target with what was written.
    bool commit(QString* error);

    // Where commit puts the file.
    QString targetPath() const;

private:
    bool giveTempName(QString* error);
    bool copyInto(const DirHandle& folder, const QString& name, QString* error);
    void discardTemp();

    QString m_targetPath;
    DirHandle m_targetDir;
    QString m_targetName;
    // Where the temporary file lies.
    DirHandle m_tempDir;
    QFile m_file;
    // "" while the temporary file has no name.
    QString m_tempName;
    bool m_committed = false;
};
