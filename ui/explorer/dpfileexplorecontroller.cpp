#include "ui/explorer/dpfileexplorecontroller.h"

#include "core/errorreporter.h"
#include "files/fileutils.h"
#include "platform/systemclipboard.h"
#include "ui/explorer/explorerviewhost.h"

#include <QFileInfo>

#include <cmath>

DPFileExploreController::DPFileExploreController(
    const ExplorerServices& services, std::shared_ptr<FileExplorer> explorer, QObject* parent)
    : FileExploreController(services, std::move(explorer), parent)
    , m_keyboard([this] { onCopyShortcut(); }, [this] { onPasteFiles(); })
{
}

QCoro::Task<> DPFileExploreController::refreshList()
{
    clearAllSelected();
    co_await FileExploreController::refreshList();
}

QCoro::Task<> DPFileExploreController::onChangeFolder(FileUri uri)
{
    clearAllSelected();
    co_await FileExploreController::onChangeFolder(std::move(uri));
}

int DPFileExploreController::columnCountFor(int windowWidth)
{
    return int(std::lround(windowWidth * 6.0 / 850.0));
}

void DPFileExploreController::onWinSizeChange(QSize windowSize)
{
    const int columns = std::max(1, columnCountFor(windowSize.width()));
    if (columns == m_columnCount)
        return;
    m_columnCount = columns;
    Q_EMIT columnCountChanged(columns);
    onUpdateUi();
}

void DPFileExploreController::redrawSelection()
{
    Q_EMIT selectionChanged();
    onUpdateUi();
}

void DPFileExploreController::clearAllSelected(bool needUpdate)
{
    m_anchorIndex = -1;
    m_selectedItems.clear();
    m_selectedUris.clear();
    if (needUpdate)
        redrawSelection();
}

bool DPFileExploreController::hasItemSelected(const FileItem& item) const
{
    return m_selectedUris.contains(item.uri.uri());
}

void DPFileExploreController::selectAt(int index)
{
    const FileItem& item = explorer().fileList().at(index);
    if (!hasItemSelected(item)) {
        m_anchorIndex = index;
        m_selectedItems.append(item);
        m_selectedUris.insert(item.uri.uri());
    }
}

void DPFileExploreController::setFileItemSelect(const FileItem& item, bool select)
{
    if (select) {
        const qsizetype index = explorer().fileList().indexOf(item);
        if (index >= 0)
            selectAt(int(index));
    } else if (m_selectedUris.remove(item.uri.uri())) {
        m_selectedItems.removeIf([&](const FileItem& selected) { return selected.uri == item.uri; });
    }
    redrawSelection();
}

void DPFileExploreController::onFileItemTapDown(int index)
{
    const QList<FileItem>& list = explorer().fileList();
    if (index < 0 || index >= list.size())
        return;
    const bool ctrl = m_keyboard.ctrlHeld();
    const bool shift = m_keyboard.shiftHeld();
    if (!ctrl && !shift)
        clearAllSelected(false);
    if (!shift || m_anchorIndex < 0 || m_anchorIndex >= list.size() || m_anchorIndex == index) {
        const FileItem& item = list[index];
        setFileItemSelect(item, ctrl ? !hasItemSelected(item) : true);
        return;
    }
    const int from = std::min(m_anchorIndex, index);
    const int to = std::max(m_anchorIndex, index);
    for (int i = from; i <= to; ++i)
        selectAt(i);
    m_anchorIndex = index;
    redrawSelection();
}

void DPFileExploreController::onFileItemDoubleTap(int index)
{
    const FileItem item = explorer().fileList().value(index);
    if (item.isDir)
        startDetached(onChangeFolder(item.uri));
}

QList<FileItem> DPFileExploreController::targetSet(int index, bool leaveOutFolders) const
{
    QList<FileItem> targets;
    const FileItem clicked = explorer().fileList().value(index);
    if (!clicked.uri.isValid())
        return targets;
    targets.append(clicked);
    for (const FileItem& item : m_selectedItems) {
        if (item.uri != clicked.uri && !(leaveOutFolders && item.isDir))
            targets.append(item);
    }
    return targets;
}

ExplorerMenuEntry DPFileExploreController::deleteEntry(QList<FileItem> targets, const QString& question)
{
    QPointer<DPFileExploreController> self(this);
    return ExplorerMenuEntry { tr("删除"), [self, targets, question] {
                                  if (!self || !self->viewHost())
                                      return;
                                  self->viewHost()->confirm(question, [self, targets] {
                                      if (self)
                                          startDetached(self->deleteItems(targets));
                                  });
                              } };
}

void DPFileExploreController::onCopyShortcut()
{
    if (!m_selectedItems.isEmpty() && !explorer().isRemote())
        onCopyFiles(m_selectedItems);
}

QStringList DPFileExploreController::clipboardPaths() const
{
    QStringList paths;
    for (const QUrl& url : services().clipboard.fileUrls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

DPFileExploreController::SplitPaths DPFileExploreController::splitPaths(const QStringList& paths)
{
    SplitPaths split;
    for (const QString& path : paths) {
        if (QFileInfo(path).isDir())
            split.folders.append(path);
        else
            split.files.append(path);
    }
    return split;
}

void DPFileExploreController::paste(const SplitPaths& split)
{
    if (!split.files.isEmpty())
        startDetached(addFilesToCur(split.files));
    if (!split.folders.isEmpty() && acceptsFolders())
        sendFolders(split.folders);
}

void DPFileExploreController::onPasteFiles()
{
    const SplitPaths split = splitPaths(clipboardPaths());
    if (split.files.isEmpty() && !split.folders.isEmpty() && !acceptsFolders())
        toast(tr("暂时不支持文件夹的粘贴"));
    else
        paste(split);
}

void DPFileExploreController::showContextMenu(QPoint globalPosition)
{
    const SplitPaths split = splitPaths(clipboardPaths());
    if (split.files.isEmpty() && (split.folders.isEmpty() || !acceptsFolders())) {
        if (!split.folders.isEmpty())
            toast(tr("暂时不支持文件夹的粘贴"));
        return;
    }
    if (!viewHost())
        return;
    QPointer<DPFileExploreController> self(this);
    viewHost()->showPasteMenu(globalPosition, [self, split] {
        if (self)
            self->paste(split);
    });
}

QCoro::Task<> DPFileExploreController::onDropFiles(QStringList paths)
{
    QPointer<DPFileExploreController> self(this);
    auto split = std::make_shared<SplitPaths>();
    std::function<QCoro::Task<>()> work = [paths, split]() -> QCoro::Task<> {
        for (const QString& path : paths) {
            if (co_await FileUtils::isDir(path))
                split->folders.append(path);
            else
                split->files.append(path);
        }
    };
    // Named: gcc 12 destroys a lambda made inside a co_await expression twice.
    co_await underOverlay(std::move(work));
    if (!self)
        co_return;
    if (!split->folders.isEmpty()) {
        if (acceptsFolders())
            sendFolders(split->folders);
        else
            toast(tr("目前暂时不支持复制文件夹"));
    }
    if (!split->files.isEmpty())
        co_await addFilesToCur(split->files);
}

void DPFileExploreController::setDragHover(bool hover)
{
    if (hover == m_dragHover)
        return;
    m_dragHover = hover;
    Q_EMIT dragHoverChanged(hover);
    onUpdateUi();
}
