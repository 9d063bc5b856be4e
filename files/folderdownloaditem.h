#pragma once

#include "files/fileitem.h"
#include "files/foldertransferitem.h"

// A peer's folder with everything in it fetched into a new folder of a
// local folder (the default space's): the peer's tree is listed first, then
// the folders are made, then the files downloaded. Every name the peer
// gives must be one plain component naming an entry of the folder listed;
// one that is not refuses the whole tree before anything is written.
class FolderDownloadItem : public FolderTransferItem
{
    Q_OBJECT

public:
    FolderDownloadItem(NodeQuaymoverMgr& owner, qint64 createTime, FileItem remote, QString targetFolder);

    const FileItem& remoteItem() const { return m_remote; }
    const QString& targetFolder() const { return m_targetFolder; }

    // The entry's name when it is a plain component naming a direct entry
    // of `dir`, none otherwise.
    static std::optional<QString> acceptedName(const FileUri& dir, const FileItem& entry);

protected:
    QCoro::Task<bool> run() override;

private:
    // The peer's tree below the folder; none when a listing fails or a name
    // is refused.
    QCoro::Task<std::optional<FolderTree>> listRemote();
    // The new top folder, made on the first run under a name that is free
    // (the copy rule: "name_1", "name_2"...); later runs reuse it.
    bool makeTopFolder();

    FileItem m_remote;
    QString m_targetFolder;
};
