#pragma once

#include "files/quaymoveritem.h"

// A local file sent into a folder of the peer.
class FileUploadItem : public QuaymoverItem
{
public:
    FileUploadItem(NodeQuaymoverMgr& owner, qint64 createTime, QString filePath, QString folderUri);

    QCoro::Task<> start() override;
    const QString& folderUri() const { return m_folderUri; }

private:
    QString m_folderUri;
};
