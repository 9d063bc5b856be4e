#pragma once

#include "ui/explorer/curreqfilesprogressinfo.h"

#include <QCoreApplication>
#include <QStringList>

#include <functional>
#include <memory>

class FileExplorer;

// The state behind the dialog that fetches files for local use. The dialog
// calls poll() every 500 ms while shown; once done it closes.
class FetchProgressSession
{
    Q_DECLARE_TR_FUNCTIONS(FetchProgressSession)

public:
    using Callback = std::function<void(QStringList paths)>;

    FetchProgressSession(std::shared_ptr<FileExplorer> explorer, Callback callback);

    CurReqFilesProgressInfo info() const;
    // "正在传输第" current "/" total "个文件".
    QString text() const;
    // True once the fetch is done; the callback has then had the paths.
    bool poll();
    // "取消": stops the fetch; the callback is never called.
    void cancel();

private:
    std::shared_ptr<FileExplorer> m_explorer;
    Callback m_callback;
};
