/*
 * Explores a storage space on this device, where items can be resolved to real paths. Double taps
 * and menu entries resolve their items through LocalFileExplorer::toFilepath and pass the paths to
 * the desktop, the view host or the system clipboard. Items without a path are left out along the
 * way. Menu entries and the copy task may run after the controller is gone, so they check a
 * QPointer first.
 */
#include "ui/explorer/desktoplocalfileexplorecontroller.h"

#include "core/errorreporter.h"
#include "platform/systemclipboard.h"
#include "ui/explorer/explorerviewhost.h"

#include <QUrl>

DesktopLocalFileExploreController::DesktopLocalFileExploreController(
    const ExplorerServices& services, FileUri rootUri, QObject* parent)
    : DPFileExploreController(services, LocalFileExplorer::dirUri(services, std::move(rootUri)), parent)
{
}

LocalFileExplorer& DesktopLocalFileExploreController::localExplorer() const
{
    // Relies on the constructor passing the base class what LocalFileExplorer::dirUri returns.
    return static_cast<LocalFileExplorer&>(explorer());
}

// The name is chosen at build time and put in for %1, so macOS shows "用Finder打开" and a translation
// can move the name within the sentence.
QString DesktopLocalFileExploreController::openEntryText()
{
#if defined(Q_OS_WIN)
    const QString fileManager = tr("文件浏览器");
#elif defined(Q_OS_MACOS)
    const QString fileManager = QStringLiteral("Finder");
#else
    // Neither the Windows nor the macOS name fits the many Linux file
    // managers: say what it is.
    const QString fileManager = tr("文件管理器");
#endif
    return tr("用%1打开").arg(fileManager);
}

// The result can be shorter than items, so the two must not be matched by position.
QStringList DesktopLocalFileExploreController::localPaths(const QList<FileItem>& items) const
{
    QStringList paths;
    for (const FileItem& item : items) {
        if (std::optional<QString> path = localExplorer().toFilepath(item))
            paths.append(*path);
    }
    return paths;
}

void DesktopLocalFileExploreController::onFileItemDoubleTap(int index)
{
    const FileItem item = explorer().fileList().value(index);
    if (item.isDir) {
        DPFileExploreController::onFileItemDoubleTap(index);
        return;
    }
    if (std::optional<QString> path = localExplorer().toFilepath(item))
        desktop().openFile(*path);
}

QList<ExplorerMenuEntry> DesktopLocalFileExploreController::tileMenu(int index)
{
    QList<ExplorerMenuEntry> entries;
    const FileItem clicked = explorer().fileList().value(index);
    if (!clicked.uri.isValid())
        return entries;
    // Folders are never copied along with a file.
    const QList<FileItem> targets = targetSet(index, !clicked.isDir);
    QPointer<DesktopLocalFileExploreController> self(this);
    const std::optional<QString> clickedPath = localExplorer().toFilepath(clicked);
    // Needs a path as well as a single target; the rename entry below does without one.
    if (targets.size() == 1 && clickedPath) {
        entries.append({ openEntryText(), [self, path = *clickedPath, isDir = clicked.isDir] {
                            if (!self)
                                return;
                            // A folder is opened itself, while a file is shown selected in its
                            // folder rather than started.
                            if (isDir)
                                self->desktop().openPath(path);
                            else
                                self->desktop().openAndSelectFile(path);
                        } });
    }
    if (targets.size() == 1) {
        entries.append({ tr("重命名"), [self, clicked] {
                            if (self)
                                self->onRename(clicked);
                        } });
    }
    entries.append({ tr("复制"), [self, targets] {
                        if (self)
                            self->onCopyFiles(targets);
                    } });
    if (!clicked.isDir) {
        entries.append({ tr("另存为"), [self, targets] {
                            // The view host can be null, and without it there is nothing to ask
                            // where to save.
                            if (self && self->viewHost())
                                self->viewHost()->saveFiles(self->localPaths(targets));
                        } });
    }
    entries.append(deleteEntry(targets));
    return entries;
}

void DesktopLocalFileExploreController::onCopyFiles(QList<FileItem> items)
{
    const QStringList paths = localPaths(items);
    // Leaves the clipboard as it was and shows no message when no item has a path.
    if (paths.isEmpty())
        return;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    QPointer<DesktopLocalFileExploreController> self(this);
    SystemClipboard& clipboard = services().clipboard;
    // The coroutine lambda captures nothing and takes its state as parameters. Captures live in
    // the closure, a temporary that is gone after this statement, while parameters are kept in the
    // coroutine's own frame across the wait.
    startDetached([](QPointer<DesktopLocalFileExploreController> self, SystemClipboard& clipboard,
                      QList<QUrl> urls) -> QCoro::Task<> {
        // Capturing is fine here because the body never suspends, so the captures are read before
        // the call returns.
        std::function<QCoro::Task<>()> work = [&clipboard, urls]() -> QCoro::Task<> {
            clipboard.setFileUrls(urls);
            co_return;
        };
        // The task starts running at once, so self is still set here; only after the wait can it
        // have become null.
        co_await self->underOverlay(std::move(work));
        if (self)
            self->toast(tr("已复制"));
    }(self, clipboard, urls));
}
