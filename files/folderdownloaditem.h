#pragma once

#include "files/fileitem.h"
#include "files/foldertransferitem.h"
#include "files/verifieddownload.h"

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
    void removeLeftovers() override;
    void describeForResume(TransferHistory::Entry& entry) const override;
    void restore(const TransferHistory::Entry& entry) override;

    // The entry's name when it is a plain component naming a direct entry
    // of `dir`, none otherwise.
    static std::optional<QString> acceptedName(const FileUri& dir, const FileItem& entry);

protected:
    QCoro::Task<bool> run() override;
    // A file of the listed size in its place: downloads land only whole.
    bool alreadyThere(const FolderTree::File& file) const override;

private:
    // The peer's tree below the folder; none when a listing fails or a name
    // is refused.
    QCoro::Task<std::optional<FolderTree>> listRemote();
    // The new top folder, made on the first run under a name that is free
    // (the copy rule: "name_1", "name_2"...); later runs reuse it.
    bool makeTopFolder();

    // One file of the tree into its place; large ones through a part file
    // that a break (and a restart) keeps.
    QCoro::Task<HttpResult<QString>> fetch(
        FileUri uri, qint64 size, QString path, ProgressCallback onReceive);

    FileItem m_remote;
    QString m_targetFolder;
    // The large file on its way, kept for the next run when this one broke.
    std::optional<VerifiedDownload> m_inFlight;
};
