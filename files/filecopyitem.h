#pragma once

#include "files/quaymoveritem.h"

// A local file copied into a storage space of this node.
class FileCopyItem : public QuaymoverItem
{
public:
    FileCopyItem(NodeQuaymoverMgr& owner, qint64 createTime, QString filePath, QString folderUri);

    QCoro::Task<> start() override;
    const QString& folderUri() const { return m_folderUri; }

private:
    QString m_folderUri;
};
