#pragma once

#include "files/fileitem.h"
#include "files/quaymoveritem.h"
#include "files/verifieddownload.h"

#include <optional>

// A peer's file fetched into a local folder. The content goes to a
// temporary file there that takes the final name only on success, so a
// failed or cancelled download leaves an older file of that name as it was.
// That part file belongs to the item, kept list included: it outlives the
// program and goes only when the item is removed or arrives.
class FileDownloadItem : public QuaymoverItem
{
public:
    FileDownloadItem(NodeQuaymoverMgr& owner, qint64 createTime, FileItem remote, QString targetFolder);

    QCoro::Task<> start() override;
    void removeLeftovers() override;
    void describeForResume(TransferHistory::Entry& entry) const override;
    void restore(const TransferHistory::Entry& entry) override;

    const FileItem& remoteItem() const { return m_remote; }
    const QString& targetFolder() const { return m_targetFolder; }
    // Without replace, a file of the same name in the target folder stays
    // and the download takes the first free name ("photo_1.jpg"), chosen
    // when it first starts.
    void setReplaceExisting(bool replace) { m_replaceExisting = replace; }

private:
    FileItem m_remote;
    QString m_targetFolder;
    std::optional<VerifiedDownload> m_download;
    bool m_replaceExisting = true;
};
