#pragma once

#include "core/sharepreferenceutils.h"
#include "files/filenamedmgr.h"
#include "files/filetransferclient.h"
#include "files/localfilethumbmgr.h"
#include "files/nodequaymovermgrs.h"
#include "peers/httpclients.h"
#include "server/nodepwdmgr.h"
#include "tests/files/filestestenv.h"
#include "tests/support/fakedesktop.h"
#include "tests/support/fakehttpserver.h"
#include "ui/explorer/desktopfileexplorecontroller.h"
#include "ui/explorer/desktoplocalfileexplorecontroller.h"
#include "ui/explorer/explorerservices.h"
#include "ui/explorer/explorerviewhost.h"

#include <QSet>

// Transfers with the peer as the explorer starts them: each runs until the
// test lets it go (hold), and fails for the file names in `failing`.
class ScriptedTransferClient : public FileTransferClient
{
public:
    bool hold = false;
    QSet<QString> failing;
    QStringList downloadsStarted;
    QStringList uploadsStarted;
    // Folders made on the peer, as "parent uri|name".
    QStringList foldersMade;
    // The peer's folders by uri; any other listing fails.
    QHash<QString, QList<FileItem>> listings;

    QCoro::Task<HttpResult<QString>> downloadUri(TransferNode node, FileUri uri, qint64 size,
        QString targetPath, CancelToken cancel, ProgressCallback onReceive) override;
    QCoro::Task<HttpResult<QString>> uploadFileToUri(TransferNode node, FileUri dirUri, QString filePath,
        QString remoteName, CancelToken cancel, ProgressCallback onSend) override;
    QCoro::Task<ComExeResult<QList<FileItem>>> getFileList(TransferNode node, FileUri uri) override;
    QCoro::Task<HttpResult<QString>> newFolder(TransferNode node, FileUri uri, QString name) override;

private:
    QCoro::Task<bool> run(QString name, CancelToken cancel, ProgressCallback onProgress);
};

// What the controller asked of its screen.
class RecordingHost : public ExplorerViewHost
{
public:
    std::optional<TextInput> input;
    std::function<QString(const QString&)> onConfirm;
    QString question;
    std::function<void()> onYes;
    QStringList toasts;
    int overlays = 0;
    std::shared_ptr<UploadProgressSession> upload;
    std::shared_ptr<FetchProgressSession> fetch;
    std::optional<QPoint> pasteMenuAt;
    std::function<void()> onPaste;
    QStringList saved;

    void showTextInput(TextInput in, std::function<QString(const QString&)> confirm) override;
    void confirmDelete(const QString& message, std::function<void()> yes) override;
    void toast(const QString& text) override { toasts.append(text); }
    QCoro::Task<> runUnderOverlay(std::function<QCoro::Task<>()> task) override;
    // Answers in turn; once used up, every question is skipped.
    QList<ConflictAnswer> conflictAnswers;
    // The names asked about, with whether more could follow.
    QList<std::pair<QString, bool>> conflictsAsked;
    QCoro::Task<ConflictAnswer> askConflict(QString name, bool more) override
    {
        conflictsAsked.append({ name, more });
        co_return conflictAnswers.isEmpty() ? ConflictAnswer {} : conflictAnswers.takeFirst();
    }
    void showUploadProgress(std::shared_ptr<UploadProgressSession> session) override
    {
        upload = std::move(session);
    }
    void showFetchProgress(std::shared_ptr<FetchProgressSession> session) override
    {
        fetch = std::move(session);
    }
    void showPasteMenu(QPoint at, std::function<void()> paste) override;
    void saveFiles(QStringList paths) override { saved = paths; }
};

// This device with one storage space "space" (id sd) holding what a test
// writes, and a peer whose file routes are a scripted server on 127.0.0.21.
struct ExplorerFixture : ::testing::Test
{
    FilesTestEnv env;
    FileNamedMgr namedMgr { env.paths, env.clock };
    LocalFileThumbMgr localThumbMgr { env.fileMgr, namedMgr };
    ScriptedTransferClient transferClient;
    NodeQuaymoverMgrs transferMgrs { { transferClient, env.fileMgr, env.saveDirMgr, env.clock }, [] {
                                        TransferNode own;
                                        own.nodeUuid = QStringLiteral("own");
                                        return own;
                                    } };
    SharePreferenceUtils prefs { env.dir.filePath(QStringLiteral("prefs.json")) };
    NodePwdMgr pwdMgr { prefs, env.clock,
        DataProtectUtils(QStringLiteral("0123456789abcdef0123456789abcdef")),
        [] { return QStringLiteral("own"); } };
    HttpClients clients;
    FakeSystemClipboard clipboard;
    FakeDesktopLauncher launcher;
    RecordingHost host;
    QString sd = env.space(QStringLiteral("space"));
    QString spaceFolder = env.dir.path() + QStringLiteral("/space");

    // The peer's folder listing, answered on "getFileList".
    QList<FileItem> peerList;
    // Answers (status, body) that replace the peer's success, by route
    // ("/renameFile"); a silent peer drops every request unanswered.
    QHash<QByteArray, std::pair<int, QByteArray>> routeAnswers;
    bool peerSilent = false;
    FakeHttpServer peer { QStringLiteral("127.0.0.21") };

    ExplorerFixture();

    ExplorerServices services();
    TransferNode peerNode() const;
    // A controller over the space's root (or `uri`), listed.
    std::unique_ptr<DesktopLocalFileExploreController> local(QString uri = {});
    std::unique_ptr<DesktopFileExploreController> remote(QString uri = QStringLiteral("sd:"));
    // Files (name → content) under the space's folder; a name ending in
    // "/" is a folder.
    void write(const QStringList& names);
    QStringList namesIn(const QString& folder) const;
    int peerCalls(const QByteArray& route) const;
};

QStringList namesOf(const QList<FileItem>& items);
