#pragma once

#include "files/foldertransferitem.h"

// A local folder with everything in it sent into a folder of the peer: a
// folder of the same name there first ("newFolder"), then its folders
// parents first, then its files ("uploadFile"). The peer checks every name
// as it does for single files.
class FolderUploadItem : public FolderTransferItem
{
    Q_OBJECT

public:
    FolderUploadItem(NodeQuaymoverMgr& owner, qint64 createTime, QString folderPath, QString targetUri);

    const QString& targetUri() const { return m_targetUri; }
    void describeForResume(TransferHistory::Entry& entry) const override;

protected:
    QCoro::Task<bool> run() override;

private:
    QString m_targetUri;
};
