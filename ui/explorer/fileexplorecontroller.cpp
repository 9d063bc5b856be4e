/*
 * Carries out an explorer's file work: listing, changing folder, creating, renaming, deleting,
 * adding and fetching. Operations run through underOverlay() as closures that share ownership of
 * the explorer and of a result slot, so they do not need the controller to finish. Code after an
 * await checks a QPointer before it touches members. refreshList() settles the offline state from
 * the answer, and checkOnline() refuses work by that state. Files added on a peer go through
 * conflict questions to the transfer manager instead.
 */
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

namespace {
// Reasons that this device's file operations and peers' answers give, and
// the client's words for a peer that did not answer: shown translated. The
// operations' own failures are among them, so that one is not shown twice.
const char* const kKnownReasons[] = {
    QT_TRANSLATE_NOOP("FileExploreController", "创建文件夹失败"),
    QT_TRANSLATE_NOOP("FileExploreController", "重命名失败"),
    QT_TRANSLATE_NOOP("FileExploreController", "删除失败"),
    QT_TRANSLATE_NOOP("FileExploreController", "无效路径"),
    QT_TRANSLATE_NOOP("FileExploreController", "当前目录不存在"),
    QT_TRANSLATE_NOOP("FileExploreController", "无效目录"),
    QT_TRANSLATE_NOOP("FileExploreController", "非目录"),
    QT_TRANSLATE_NOOP("FileExploreController", "非文件"),
    QT_TRANSLATE_NOOP("FileExploreController", "目录不存在"),
    QT_TRANSLATE_NOOP("FileExploreController", "内部错误"),
    QT_TRANSLATE_NOOP("FileExploreController", "参数错误"),
    QT_TRANSLATE_NOOP("FileExploreController", "密码错误"),
    QT_TRANSLATE_NOOP("FileExploreController", "发送失败"),
    QT_TRANSLATE_NOOP("FileExploreController", "连接超时"),
    QT_TRANSLATE_NOOP("FileExploreController", "发送请求超时"),
    QT_TRANSLATE_NOOP("FileExploreController", "请求返回超时"),
    QT_TRANSLATE_NOOP("FileExploreController", "服务器访问异常"),
    QT_TRANSLATE_NOOP("FileExploreController", "未知错误"),
};
}

FileExploreController::FileExploreController(
    const ExplorerServices& services, std::shared_ptr<FileExplorer> explorer, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_explorer(std::move(explorer))
    , m_controllerKey(QString::number(QDateTime::currentMSecsSinceEpoch()))
{
}

// The explorer passed to the constructor must not be null, since dispose() uses it unchecked.
FileExploreController::~FileExploreController()
{
    dispose();
}

// Must be called after construction: inside the constructor the virtual refreshList() would not
// reach a derived class's override.
void FileExploreController::init()
{
    // Nobody waits for the first listing; it redraws when it arrives.
    startDetached(refreshList());
}

void FileExploreController::dispose()
{
    // Dropped first, so that nothing the explorer does while disposing can call back into the
    // view.
    m_updateUi = nullptr;
    m_explorer->dispose();
}

// Without a host the task runs just the same, only with no overlay. A coroutine lambda reads its
// captures from its closure, so the closure has to live until the task ends; as a parameter of
// this coroutine it does.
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
    // The optional stays empty until the listing has finished, which tells a task that never ran
    // to its end from one that failed.
    auto result = std::make_shared<std::optional<ComExeResult<QString>>>();
    // Named: gcc 12 destroys a lambda made inside a co_await expression twice.
    std::function<QCoro::Task<>()> work
        = [explorer, result]() -> QCoro::Task<> { *result = co_await explorer->reqFileList(); };
    co_await underOverlay(std::move(work));
    // The controller may have been destroyed during the await, so no member is touched before this
    // check.
    if (!self || !*result)
        co_return;
    // Only a listing that got no answer means offline. A peer that answers with an error is
    // online, and its failure is shown as a toast instead.
    const bool unanswered = !(*result)->isSuccess() && explorer->lastListingUnanswered();
    setOffline(unanswered);
    if ((*result)->isSuccess()) {
        Q_EMIT fileListReplaced();
        onUpdateUi();
    } else if (!unanswered) {
        // An offline peer's page says so itself.
        toast(explorer->isRemote() ? tr("文件列表获取失败") : (*result)->errorValue().message);
    }
}

void FileExploreController::setOffline(bool offline)
{
    if (offline == m_offline)
        return;
    // Stored before the signal, so that slots calling checkOnline() see the new state.
    m_offline = offline;
    Q_EMIT offlineChanged(offline);
    onUpdateUi();
}

// Being listed as offline takes effect at once. Being listed as online does not end the offline
// state by itself: it starts a refresh, and the peer has to answer that first.
void FileExploreController::onDeviceListedOnline(bool online)
{
    if (online == m_listedOnline)
        return;
    m_listedOnline = online;
    if (!online)
        setOffline(true);
    else if (m_offline)
        startDetached(refreshList()); // under the overlay; the page follows the answer
}

// Shows a toast when it refuses, so it belongs at the start of something the user asked for.
bool FileExploreController::checkOnline()
{
    if (m_offline)
        toast(tr("设备已离线"));
    return !m_offline;
}

void FileExploreController::onUpdateUi()
{
    Q_EMIT updated();
    if (m_updateUi)
        m_updateUi();
}

QCoro::Task<> FileExploreController::onChangeFolder(FileUri uri)
{
    // Set before the refresh, because refreshList() takes no folder and works on the explorer's
    // current one. The call is virtual, so an override's own preparation runs too.
    m_explorer->setCurrentDir(std::move(uri));
    co_await refreshList();
}

QCoro::Task<> FileExploreController::gotoPreDir()
{
    // The root has no parent to go to, so this ends without a listing.
    if (isRootDir())
        co_return;
    co_await onChangeFolder(m_explorer->getPreDir());
}

void FileExploreController::onDirItemTap(const DirItem& item)
{
    // A tap on the folder already shown does not reload it.
    if (item.uri == m_explorer->currentDir())
        return;
    startDetached(onChangeFolder(item.uri));
}

// Returns the reason for refusing, or an empty string if the text is acceptable. The length counts
// UTF-16 units, so an emoji may use up two.
QString FileExploreController::checkNameText(const QString& name)
{
    if (name.size() > kMaxNameLength)
        return tr("名称要少于50个字");
    if (FileUtils::hasSpecChar(name))
        return tr("不能包含特殊字符或换行符");
    return QString();
}

// The comparison is exact and case-sensitive, and files and folders share one set of names: a
// folder cannot take the name of a listed file.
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
    // The item being renamed is in the list itself, so its own name must not count as taken. An
    // unchanged name is accepted, and onRename() then closes the dialog without starting anything.
    if (refusal.isEmpty() && name != currentName && listHasName(list, name))
        refusal = tr("名称已存在");
    return refusal;
}

QString FileExploreController::nameHint(bool forFolder)
{
    return forFolder ? tr("请输入文件夹名,名称要少于50个字,不能包含特殊字符")
                     : tr("请输入文件名,名称要少于50个字,不能包含特殊字符");
}

// Joins what failed with why, for example "重命名失败：连接超时". A known reason is translated first, any
// other is shown as it came.
QString FileExploreController::failureText(
    const QString& failed, const QString& failedBecause, const CommonError& error)
{
    QString reason = error.message;
    const auto known = std::find_if(std::cbegin(kKnownReasons), std::cend(kKnownReasons),
        [&](const char* text) { return reason == QString::fromUtf8(text); });
    if (known != std::cend(kKnownReasons))
        reason = tr(*known);
    // Compared after translation, because `failed` is translated already. An operation whose
    // reason is just "重命名失败" thus gives that text once, not "重命名失败：重命名失败".
    if (reason.isEmpty() || reason == failed)
        return failed;
    return failedBecause.arg(reason);
}

void FileExploreController::onNewFolder()
{
    if (!m_host || !checkOnline())
        return;
    QPointer<FileExploreController> self(this);
    ExplorerViewHost::TextInput input;
    input.title = tr("新建文件夹");
    input.hint = nameHint(true);
    m_host->showTextInput(input, [self](const QString& name) {
        if (!self)
            return QString();
        // Checked against the listing as it is on confirming, which may have been refreshed since
        // the dialog opened.
        const QString refusal = checkNewFolderName(name, self->m_explorer->fileList());
        // The dialog closes as this returns; the work goes on without it.
        if (refusal.isEmpty())
            startDetached(self->runNewFolder(name));
        return refusal;
    });
}

// Not coroutines themselves: the operation goes into runAndRefresh's frame
// rather than into a co_await expression, where gcc 12 destroys a lambda
// twice.
QCoro::Task<> FileExploreController::runNewFolder(QString name)
{
    // The closure holds the explorer itself rather than `this`, so the operation does not depend
    // on the controller living on.
    return runAndRefresh([explorer = m_explorer, name] { return explorer->newFolder(name); },
        tr("创建文件夹失败"), tr("创建文件夹失败：%1"));
}

void FileExploreController::onRename(const FileItem& item)
{
    const QString currentName = item.uri.getFilename();
    if (!m_host || currentName.isEmpty())
        return;
    QPointer<FileExploreController> self(this);
    ExplorerViewHost::TextInput input;
    input.title = tr("重命名");
    input.hint = nameHint(item.isDir);
    input.initText = currentName;
    m_host->showTextInput(input, [self, item, currentName](const QString& name) {
        if (!self)
            return QString();
        const QString refusal = checkRenameName(name, currentName, self->m_explorer->fileList());
        if (refusal.isEmpty() && name != currentName)
            startDetached(self->runRename(item, name));
        return refusal;
    });
}

QCoro::Task<> FileExploreController::runRename(FileItem item, QString name)
{
    return runAndRefresh([explorer = m_explorer, item, name] { return explorer->rename(item, name); },
        tr("重命名失败"), tr("重命名失败：%1"));
}

QCoro::Task<> FileExploreController::deleteItems(QList<FileItem> items)
{
    return runAndRefresh([explorer = m_explorer, items] { return explorer->deleteFiles(items); },
        tr("删除失败"), tr("删除失败：%1"));
}

// Runs the operation under the overlay, lists the folder again whatever the outcome, and reports a
// failure last. Creating, renaming and deleting differ only in the operation and the two texts;
// failedBecause must contain %1 for the reason.
QCoro::Task<> FileExploreController::runAndRefresh(
    std::function<QCoro::Task<ComExeResult<QString>>()> operation, QString failed, QString failedBecause)
{
    QPointer<FileExploreController> self(this);
    auto result = std::make_shared<std::optional<ComExeResult<QString>>>();
    std::function<QCoro::Task<>()> work
        = [operation, result]() -> QCoro::Task<> { *result = co_await operation(); };
    co_await underOverlay(std::move(work));
    if (!self)
        co_return;
    co_await refreshList();
    // Checked anew, as the refresh was a second await during which the controller may have gone.
    if (self && *result && !(*result)->isSuccess())
        toast(failureText(failed, failedBecause, (*result)->errorValue()));
}

QCoro::Task<> FileExploreController::addFilesToCur(QStringList paths)
{
    if (paths.isEmpty() || !checkOnline())
        co_return;
    // A peer's folder is filled by the transfer manager, with its own progress dialog; a local one
    // by the explorer under the overlay.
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
    // A failure is only logged, and the list is not refreshed. This needs no member, so it comes
    // before the check of self.
    if (!(*result)->isSuccess()) {
        LogUtils::e(QStringLiteral("addFilesToCur: ") + (*result)->errorValue().message);
        co_return;
    }
    if (self)
        co_await refreshList();
}

// Gives one choice per name, in the order of names; uploadToCur() matches them to its paths by
// index. For example, with a, b, c, d where b and d are taken, b is asked with `more` true and d
// with false. If b is answered Skip for the rest, d becomes Skip unasked.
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
            // Nothing is in the way, so Replace overwrites nothing and simply means sending under
            // the same name.
            choices.append(Choice::Replace);
            continue;
        }
        if (!forRest) {
            if (!self || !m_host) {
                // With nobody left to ask, the remaining conflicts keep both files, so none is
                // overwritten or left out unasked.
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
    // Remembered before the first await: the user may open another folder while the listing or the
    // questions are pending, and the files still belong in this one.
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
    // Holds full local paths, not names, so two files of the same name from different folders can
    // be treated differently.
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
    // The upload starts before the host is looked at. Without one it still runs, but with no
    // dialog and no refresh from here.
    auto items = explorer->getTransferMgr().getAndUploadFiles(std::move(sending), folder.uri(), keepBoth);
    if (!m_host)
        co_return;
    m_host->showUploadProgress(std::make_shared<UploadProgressSession>(std::move(items), [self] {
        if (self)
            startDetached(self->refreshList());
    }));
}

// The fetch is started before the session is made, because the session only reads the explorer's
// progress and result. The callback runs from the session's poll(), so without a host to show and
// poll it the paths are not delivered.
void FileExploreController::reqFiles(QList<FileItem> items, FetchProgressSession::Callback callback)
{
    m_explorer->reqFiles(std::move(items));
    auto session = std::make_shared<FetchProgressSession>(m_explorer, std::move(callback));
    if (m_host)
        m_host->showFetchProgress(std::move(session));
}
