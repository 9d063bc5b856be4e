#pragma once

#include "ui/explorer/explorerservices.h"
#include "ui/explorer/fetchprogresssession.h"
#include "ui/explorer/explorerviewhost.h"
#include "ui/explorer/fileexplorer.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>

// The behaviour every explorer view shares: loading the folder, the path
// bar, navigation, new folder and rename with their checks, delete, adding
// files and fetching them for local use, and a peer going offline. The view
// sets its host (dialogs, toasts, overlay) and watches the signals; the page
// may add a callback.
//
// Operations that wait return a task: co_await it, or start it with
// startDetached where nobody waits.
class FileExploreController : public QObject
{
    Q_OBJECT

public:
    FileExploreController(
        const ExplorerServices& services, std::shared_ptr<FileExplorer> explorer, QObject* parent = nullptr);
    ~FileExploreController() override;

    FileExplorer& explorer() const { return *m_explorer; }
    const std::shared_ptr<FileExplorer>& explorerPtr() const { return m_explorer; }
    const ExplorerServices& services() const { return m_services; }
    // Creation time in ms, a stable key for the view.
    const QString& controllerKey() const { return m_controllerKey; }

    // Without a host, dialogs and messages are skipped and work runs bare.
    void setViewHost(ExplorerViewHost* host) { m_host = host; }
    ExplorerViewHost* viewHost() const { return m_host; }
    // Called on every redraw, after the signals.
    void setUpdateUi(std::function<void()> callback) { m_updateUi = std::move(callback); }

    // Loads the first listing.
    void init();
    // Drops the callback; a remote explorer deletes its thumbnails.
    void dispose();

    virtual QCoro::Task<> refreshList();
    void onUpdateUi();
    virtual QCoro::Task<> onChangeFolder(FileUri uri);
    QCoro::Task<> gotoPreDir();
    bool isRootDir() const { return m_explorer->isCurRootDir(); }
    // A path bar entry was chosen.
    void onDirItemTap(const DirItem& item);

    // A peer that stopped answering (its listing got no answer, or the node
    // list marks it offline): the view says so and offers to list again,
    // and nothing is done with its files until it answers again.
    bool isOffline() const { return m_offline; }
    // The node list's word on the device whose files these are: going
    // offline shows so at once; coming back lists the folder again.
    void onDeviceListedOnline(bool online);

    void onNewFolder();
    // A folder or a file.
    void onRename(const FileItem& item);
    // Local: copies into the shown folder; remote: uploads with the dialog,
    // after asking about every name the folder holds already.
    QCoro::Task<> addFilesToCur(QStringList paths);
    // For each of `names` that `taken` holds, asks what to do, one by one
    // until an answer is for the rest too. The choice per name, in order:
    // Replace where nothing was in the way. Without a host nothing is
    // replaced: every name in the way keeps both.
    QCoro::Task<QList<ExplorerViewHost::ConflictAnswer::Choice>> askConflicts(
        QStringList names, QSet<QString> taken);
    // Fetches the items' files for local use with the progress dialog; the
    // callback gets the paths that arrived, unless the user cancels.
    void reqFiles(QList<FileItem> items, FetchProgressSession::Callback callback);
    // After the user confirmed.
    QCoro::Task<> deleteItems(QList<FileItem> items);

    // What a failed operation shows: `failed` when the reason adds nothing
    // to it, else `failedBecause` (a sentence with %1) with the reason,
    // translated where it is one of the known ones.
    static QString failureText(const QString& failed, const QString& failedBecause, const CommonError& error);

    // The refusal shown for a new folder's name, "" when it is fine.
    static QString checkNewFolderName(const QString& name, const QList<FileItem>& list);
    // For a rename of the entry named currentName; "" when fine.
    static QString checkRenameName(
        const QString& name, const QString& currentName, const QList<FileItem>& list);

    static constexpr int kMaxNameLength = 50;

Q_SIGNALS:
    // A listing replaced the file list.
    void fileListReplaced();
    // Anything shown may have changed.
    void updated();
    void offlineChanged(bool offline);

protected:
    // Runs under the host's overlay, or bare without a host.
    QCoro::Task<> underOverlay(std::function<QCoro::Task<>()> task);
    void toast(const QString& text);
    // Says so while offline; true when the caller goes on.
    bool checkOnline();

private:
    void setOffline(bool offline);
    static QString nameHint(bool forFolder);
    // "" when the name's length and characters are fine.
    static QString checkNameText(const QString& name);
    static bool listHasName(const QList<FileItem>& list, const QString& name);
    QCoro::Task<> runNewFolder(QString name);
    QCoro::Task<> runRename(FileItem item, QString name);
    QCoro::Task<> uploadToCur(QStringList paths);
    // The operation under the overlay, its failure shown (see failureText),
    // then the listing again.
    QCoro::Task<> runAndRefresh(
        std::function<QCoro::Task<ComExeResult<QString>>()> operation, QString failed, QString failedBecause);

    ExplorerServices m_services;
    std::shared_ptr<FileExplorer> m_explorer;
    QString m_controllerKey;
    ExplorerViewHost* m_host = nullptr;
    std::function<void()> m_updateUi;
    bool m_offline = false;
    bool m_listedOnline = true;
};
