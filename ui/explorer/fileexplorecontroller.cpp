#include "ui/explorer/fileexplorecontroller.h"

#include "core/errorreporter.h"
#include "core/logutils.h"
#include "files/fileutils.h"
#include "files/nodequaymovermgr.h"
#include "ui/explorer/explorerviewhost.h"
#include "ui/explorer/uploadprogresssession.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <optional>

FileExploreController::FileExploreController(
    const ExplorerServices& services, std::shared_ptr<FileExplorer> explorer, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_explorer(std::move(explorer))
    , m_controllerKey(QString::number(QDateTime::currentMSecsSinceEpoch()))
{
}

FileExploreController::~FileExploreController()
{
    dispose();
}

void FileExploreController::init()
{
    // Nobody waits for the first listing; it redraws when it arrives.
    startDetached(refreshList());
}

void FileExploreController::dispose()
{
    m_updateUi = nullptr;
    m_explorer->dispose();
}

QCoro::Task<> FileExploreController::underOverlay(std::function<QCoro::Task<>()> task)
{
    if (m_host)
        co_await m_host->runUnderOverlay(std::move(task));
    else
        co_await task();
}

void FileExploreController::toast(const QString& text)
{
    if (m_host)
        m_host->toast(text);
}

QCoro::Task<> FileExploreController::refreshList()
{
    QPointer<FileExploreController> self(this);
    const std::shared_ptr<FileExplorer> explorer = m_explorer;
    auto result = std::make_shared<std::optional<ComExeResult<QString>>>();
    // Named: gcc 12 destroys a lambda made inside a co_await expression twice.
    std::function<QCoro::Task<>()> work
        = [explorer, result]() -> QCoro::Task<> { *result = co_await explorer->reqFileList(); };
    co_await underOverlay(std::move(work));
    if (!self || !*result)
        co_return;
    if ((*result)->isSuccess()) {
        Q_EMIT fileListReplaced();
        onUpdateUi();
    } else {
        toast(explorer->isRemote() ? tr("文件列表获取失败") : (*result)->errorValue().message);
    }
}

void FileExploreController::onUpdateUi()
{
    Q_EMIT updated();
    if (m_updateUi)
        m_updateUi();
}

QCoro::Task<> FileExploreController::onChangeFolder(FileUri uri)
{
    m_explorer->setCurrentDir(std::move(uri));
    co_await refreshList();
}

QCoro::Task<> FileExploreController::gotoPreDir()
{
    if (isRootDir())
        co_return;
    co_await onChangeFolder(m_explorer->getPreDir());
}

void FileExploreController::onDirItemTap(const DirItem& item)
{
    if (item.uri == m_explorer->currentDir())
        return;
    startDetached(onChangeFolder(item.uri));
}

QString FileExploreController::checkNameText(const QString& name)
{
    if (name.size() > kMaxNameLength)
        return tr("名称要少于50个字");
    if (FileUtils::hasSpecChar(name))
        return tr("不能包含特殊字符或换行符");
    return QString();
}

bool FileExploreController::listHasName(const QList<FileItem>& list, const QString& name)
{
    return std::any_of(
        list.cbegin(), list.cend(), [&](const FileItem& item) { return item.uri.getFilename() == name; });
}

QString FileExploreController::checkNewFolderName(const QString& name, const QList<FileItem>& list)
{
    QString refusal = checkNameText(name);
    if (refusal.isEmpty() && listHasName(list, name))
        refusal = tr("名称已存在");
    return refusal;
}

QString FileExploreController::checkRenameName(
    const QString& name, const QString& currentName, const QList<FileItem>& list)
{
    QString refusal = checkNameText(name);
    if (refusal.isEmpty() && name != currentName && listHasName(list, name))
        refusal = tr("名称已存在");
    return refusal;
}

QString FileExploreController::folderNameHint()
{
    return tr("请输入文件夹名,名称要少于50个字,不能包含特殊字符");
}

void FileExploreController::onNewFolder()
{
    if (!m_host)
        return;
    QPointer<FileExploreController> self(this);
    ExplorerViewHost::TextInput input;
    input.hint = folderNameHint();
    m_host->showTextInput(input, [self](const QString& name) {
        if (!self)
            return true;
        const QString refusal = checkNewFolderName(name, self->m_explorer->fileList());
        if (!refusal.isEmpty()) {
            self->toast(refusal);
            return false;
        }
        // The dialog closes as this returns; the work goes on without it.
        startDetached(self->runNewFolder(name));
        return true;
    });
}

QCoro::Task<> FileExploreController::runNewFolder(QString name)
{
    QPointer<FileExploreController> self(this);
    const std::shared_ptr<FileExplorer> explorer = m_explorer;
    std::function<QCoro::Task<>()> work
        = [explorer, name]() -> QCoro::Task<> { co_await explorer->newFolder(name); };
    co_await underOverlay(std::move(work));
    if (self)
        co_await refreshList();
}

void FileExploreController::onRenameFolder(const FileItem& item)
{
    const QString currentName = item.uri.getFilename();
    if (!m_host || !item.isDir || currentName.isEmpty())
        return;
    QPointer<FileExploreController> self(this);
    ExplorerViewHost::TextInput input;
    input.hint = folderNameHint();
    input.initText = currentName;
    m_host->showTextInput(input, [self, item, currentName](const QString& name) {
        if (!self)
            return true;
        const QString refusal = checkRenameName(name, currentName, self->m_explorer->fileList());
        if (!refusal.isEmpty()) {
            self->toast(refusal);
            return false;
        }
        if (name != currentName)
            startDetached(self->runRename(item, name));
        return true;
    });
}

QCoro::Task<> FileExploreController::runRename(FileItem item, QString name)
{
    QPointer<FileExploreController> self(this);
    const std::shared_ptr<FileExplorer> explorer = m_explorer;
    std::function<QCoro::Task<>()> work
        = [explorer, item, name]() -> QCoro::Task<> { co_await explorer->renameFolder(item, name); };
    co_await underOverlay(std::move(work));
    if (self)
        co_await refreshList();
}

QCoro::Task<> FileExploreController::deleteItems(QList<FileItem> items)
{
    QPointer<FileExploreController> self(this);
    const std::shared_ptr<FileExplorer> explorer = m_explorer;
    std::function<QCoro::Task<>()> work
        = [explorer, items]() -> QCoro::Task<> { co_await explorer->deleteFiles(items); };
    co_await underOverlay(std::move(work));
    if (self)
        co_await refreshList();
}

QCoro::Task<> FileExploreController::addFilesToCur(QStringList paths)
{
    if (paths.isEmpty())
        co_return;
    if (m_explorer->isRemote()) {
        co_await uploadToCur(std::move(paths));
        co_return;
    }
    QPointer<FileExploreController> self(this);
    const std::shared_ptr<FileExplorer> explorer = m_explorer;
    auto result = std::make_shared<std::optional<ComExeResult<QString>>>();
    std::function<QCoro::Task<>()> work
        = [explorer, paths, result]() -> QCoro::Task<> { *result = co_await explorer->addFiles(paths); };
    co_await underOverlay(std::move(work));
    if (!*result)
        co_return;
    if (!(*result)->isSuccess()) {
        LogUtils::e(QStringLiteral("addFilesToCur: ") + (*result)->errorValue().message);
        co_return;
    }
    if (self)
        co_await refreshList();
}

QCoro::Task<QList<ExplorerViewHost::ConflictAnswer::Choice>> FileExploreController::askConflicts(
    QStringList names, QSet<QString> taken)
{
    using Choice = ExplorerViewHost::ConflictAnswer::Choice;
    QPointer<FileExploreController> self(this);
    QList<Choice> choices;
    std::optional<Choice> forRest;
    const qsizetype inTheWay = std::count_if(
        names.cbegin(), names.cend(), [&taken](const QString& name) { return taken.contains(name); });
    qsizetype asked = 0;
    for (const QString& name : names) {
        if (!taken.contains(name)) {
            choices.append(Choice::Replace);
            continue;
        }
        if (!forRest) {
            if (!self || !m_host) {
                forRest = Choice::KeepBoth;
            } else {
                ++asked;
                const ExplorerViewHost::ConflictAnswer answer
                    = co_await m_host->askConflict(name, asked < inTheWay);
                if (answer.forRest)
                    forRest = answer.choice;
                choices.append(answer.choice);
                continue;
            }
        }
        choices.append(*forRest);
    }
    co_return choices;
}

QCoro::Task<> FileExploreController::uploadToCur(QStringList paths)
{
    using Choice = ExplorerViewHost::ConflictAnswer::Choice;
    QPointer<FileExploreController> self(this);
    const std::shared_ptr<FileExplorer> explorer = m_explorer;
    const FileUri folder = explorer->currentDir();
    // What the peer holds now, not what was listed minutes ago.
    co_await explorer->reqFileList();
    if (!self)
        co_return;
    QSet<QString> taken;
    for (const FileItem& entry : explorer->fileList())
        taken.insert(entry.uri.getFilename());
    QStringList names;
    for (const QString& path : paths)
        names.append(QFileInfo(path).fileName());
    const QList<Choice> choices = co_await askConflicts(names, taken);
    if (!self)
        co_return;
    QStringList sending;
    QSet<QString> keepBoth;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (choices[i] == Choice::Skip)
            continue;
        sending.append(paths[i]);
        if (choices[i] == Choice::KeepBoth)
            keepBoth.insert(paths[i]);
    }
    if (sending.isEmpty())
        co_return;
    auto items = explorer->getTransferMgr().getAndUploadFiles(std::move(sending), folder.uri(), keepBoth);
    if (!m_host)
        co_return;
    m_host->showUploadProgress(std::make_shared<UploadProgressSession>(std::move(items), [self] {
        if (self)
            startDetached(self->refreshList());
    }));
}

void FileExploreController::reqFiles(QList<FileItem> items, FetchProgressSession::Callback callback)
{
    m_explorer->reqFiles(std::move(items));
    auto session = std::make_shared<FetchProgressSession>(m_explorer, std::move(callback));
    if (m_host)
        m_host->showFetchProgress(std::move(session));
}
