#pragma once

#include "files/quaymoveritem.h"

// A local file sent into a folder of the peer.
class FileUploadItem : public QuaymoverItem
{
public:
    FileUploadItem(NodeQuaymoverMgr& owner, qint64 createTime, QString filePath, QString folderUri);

    QCoro::Task<> start() override;
    void describeForResume(TransferHistory::Entry& entry) const override;
    void restore(const TransferHistory::Entry& entry) override;
    const QString& folderUri() const { return m_folderUri; }
    // Without replace, a file of the same name in the peer's folder stays
    // and the upload takes the first free name there ("photo_1.jpg"), read
    // from the folder's listing when it first starts.
    void setReplaceExisting(bool replace) { m_replaceExisting = replace; }
    // The name it takes on the peer: the local file's own until a free one
    // was chosen.
    QString remoteName() const { return m_remoteName.isEmpty() ? getFilename() : m_remoteName; }

private:
    QCoro::Task<> chooseFreeName();

    QString m_folderUri;
    QString m_remoteName;
    bool m_replaceExisting = true;
};
