/*
 * Turns clicks, keys, rubber bands, drops and the clipboard into a selection and into operations
 * on it. The selection is an ordered list plus a set of the same URIs, with an index into the
 * current listing as the anchor for Shift ranges. refreshList() and onChangeFolder() clear all
 * three before they ask for a new listing. Adding, renaming and deleting run in the base class,
 * while questions and menus go through the view host. Callbacks given to the host hold a QPointer,
 * because the controller may be gone when they run.
 */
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
    , m_keyboard([this](FEKeyBoardMgr::Action action) { onKeyAction(action); })
    , m_desktopUtils(services.launcher)
{
}

void DPFileExploreController::onKeyAction(FEKeyBoardMgr::Action action)
{
    using Action = FEKeyBoardMgr::Action;
    // Offline refuses every key, GoUp included, with one toast.
    if (!checkOnline())
        return;
    const QList<FileItem>& list = explorer().fileList();
    // Rename and open act on one tile: with several selected they do nothing.
    const qsizetype single = m_selectedItems.size() == 1 ? list.indexOf(m_selectedItems.first()) : -1;
    switch (action) {
    case Action::Copy:
        onCopyShortcut();
        break;
    case Action::Paste:
        onPasteFiles();
        break;
    case Action::SelectAll:
        selectAll();
        break;
    case Action::Rename:
        if (single >= 0)
            onRename(list[single]);
        break;
    case Action::Delete:
        // An empty selection is turned away inside confirmDelete().
        confirmDelete(m_selectedItems);
        break;
    case Action::Open:
        if (single >= 0)
            onFileItemDoubleTap(int(single));
        break;
    case Action::GoUp:
        startDetached(gotoPreDir()); // under the overlay, like a path bar tap
        break;
    }
}

QCoro::Task<> DPFileExploreController::refreshList()
{
    // The anchor is an index into the old listing and could point at another tile once the new one
    // arrives.
    clearAllSelected();
    co_await FileExploreController::refreshList();
}

QCoro::Task<> DPFileExploreController::onChangeFolder(FileUri uri)
{
    // The base class calls the virtual refreshList(), which clears again; this first clearing
    // comes before the current folder changes.
    clearAllSelected();
    co_await FileExploreController::onChangeFolder(std::move(uri));
}

int DPFileExploreController::columnCountFor(int windowWidth)
{
    // A width of 850 gives 6 columns; 920 gives 6.49 and stays at 6, 921 gives 6.50 and becomes 7.
    return int(std::lround(windowWidth * 6.0 / 850.0));
}

void DPFileExploreController::onWinSizeChange(QSize windowSize)
{
    // Widths below 71 round to 0, and the grid keeps at least one column.
    const int columns = std::max(1, columnCountFor(windowSize.width()));
    if (columns == m_columnCount)
        return;
    // Stored before the signal, so that a slot asking columnCount() gets the new value.
    m_columnCount = columns;
    Q_EMIT columnCountChanged(columns);
    onUpdateUi();
}

void DPFileExploreController::redrawSelection()
{
    Q_EMIT selectionChanged();
    onUpdateUi();
}

// needUpdate is false where the caller goes on to change the selection and redraws once at the
// end.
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
    // The set mirrors m_selectedItems so that a tile is looked up without walking the list;
    // whatever changes one must change the other.
    return m_selectedUris.contains(item.uri.uri());
}

// The index must be within the listing. An item already selected keeps its place in the order and
// leaves the anchor alone. Nothing is signalled here: callers redraw once after their last item.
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
        // An item that is not in the current listing is not selected, whereas unselecting goes by
        // URI alone and leaves the anchor where it was.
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
    // Without Shift, or without a usable anchor, just this tile changes: Ctrl toggles it,
    // otherwise it is selected.
    if (!shift || m_anchorIndex < 0 || m_anchorIndex >= list.size() || m_anchorIndex == index) {
        const FileItem& item = list[index];
        setFileItemSelect(item, ctrl ? !hasItemSelected(item) : true);
        return;
    }
    // Shift adds a range to what is selected already: with the anchor at 2, a click on 5 selects 2
    // to 5, and a click on 7 after that adds 6 and 7.
    const int from = std::min(m_anchorIndex, index);
    const int to = std::max(m_anchorIndex, index);
    for (int i = from; i <= to; ++i)
        selectAt(i);
    // selectAt() moves the anchor only to newly selected tiles. Going up from a selected 5 to 2 it
    // would end at 4, not at the clicked tile.
    m_anchorIndex = index;
    redrawSelection();
}

void DPFileExploreController::selectAll()
{
    for (int i = 0; i < explorer().fileList().size(); ++i)
        selectAt(i);
    redrawSelection();
}

void DPFileExploreController::onBandStart()
{
    if (!m_keyboard.ctrlHeld())
        clearAllSelected(false);
    // The snapshot that onBandRows() starts from, empty unless Ctrl kept an earlier selection.
    m_bandBase = m_selectedItems;
    redrawSelection();
}

void DPFileExploreController::onBandRows(const QList<int>& rows)
{
    // Rebuilt from the snapshot on each call, so that a tile the band has left drops out again.
    // With tile 1 in the snapshot, rows 3 and 4 followed by row 3 alone end as 1 and 3.
    m_selectedItems = m_bandBase;
    m_selectedUris.clear();
    for (const FileItem& item : std::as_const(m_selectedItems))
        m_selectedUris.insert(item.uri.uri());
    for (int row : rows) {
        if (row >= 0 && row < explorer().fileList().size())
            selectAt(row);
    }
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
    // The clicked item goes in even if it is a folder and leaveOutFolders is set; the flag filters
    // only the others. With A, folder B and C selected, a click on C then gives C, A.
    targets.append(clicked);
    for (const FileItem& item : m_selectedItems) {
        if (item.uri != clicked.uri && !(leaveOutFolders && item.isDir))
            targets.append(item);
    }
    return targets;
}

QString DPFileExploreController::deleteQuestion(const QList<FileItem>& targets)
{
    // Long names are cut in the middle, where they differ least, so that the
    // question stays a few lines.
    constexpr int kHead = 20;
    constexpr int kTail = 19;
    QString name = targets.value(0).uri.getFilename();
    // Up to 40 UTF-16 units stay uncut. A name of 41 keeps its first 20 and last 19 around the
    // ellipsis, which makes 40.
    if (name.size() > kHead + kTail + 1) {
        // An emoji can take two units, and a cut between them would leave half a character. The
        // side concerned then gives up one unit, leaving 19 at the head or 18 at the tail.
        const int head = name.at(kHead - 1).isHighSurrogate() ? kHead - 1 : kHead;
        const int tail = name.at(name.size() - kTail).isLowSurrogate() ? kTail - 1 : kTail;
        name = name.left(head) + QChar(0x2026) + name.right(tail);
    }
    if (targets.size() <= 1)
        return tr("删除 “%1”?").arg(name);
    return tr("删除 “%1” 等 %2 项?").arg(name).arg(targets.size());
}

void DPFileExploreController::confirmDelete(QList<FileItem> targets)
{
    if (targets.isEmpty() || !viewHost())
        return;
    // The closure holds its own copy of targets, so a selection changed while the question is open
    // does not change what gets deleted.
    QPointer<DPFileExploreController> self(this);
    viewHost()->confirmDelete(deleteQuestion(targets), [self, targets] {
        if (self)
            startDetached(self->deleteItems(targets));
    });
}

ExplorerMenuEntry DPFileExploreController::deleteEntry(QList<FileItem> targets)
{
    QPointer<DPFileExploreController> self(this);
    return ExplorerMenuEntry { tr("删除"), [self, targets] {
                                  if (self)
                                      self->confirmDelete(targets);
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
        // Web links and other URLs that are not local files are dropped, which can leave the list
        // empty.
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

DPFileExploreController::SplitPaths DPFileExploreController::splitPaths(const QStringList& paths)
{
    SplitPaths split;
    for (const QString& path : paths) {
        // isDir() follows symbolic links, so a link to a folder counts as a folder. A path that
        // does not exist counts as a file.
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
    if (!checkOnline())
        return;
    const SplitPaths split = splitPaths(clipboardPaths());
    // The message is for folders alone. With files beside them, paste() adds the files and passes
    // over folders that are not accepted.
    if (split.files.isEmpty() && !split.folders.isEmpty() && !acceptsFolders())
        toast(tr("暂时不支持文件夹的粘贴"));
    else
        paste(split);
}

void DPFileExploreController::showContextMenu(QPoint globalPosition)
{
    // Read as the menu opens and kept for its entry, so choosing it pastes what the clipboard held
    // at that moment.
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
    if (!checkOnline())
        co_return;
    QPointer<DPFileExploreController> self(this);
    // Owned jointly with the closure, so that it stays valid for as long as the task runs, even if
    // the controller goes.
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
    // Folders come first because adding the files is awaited, and the controller may be gone after
    // that.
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
    // Repeated reports of the same state neither signal nor redraw.
    if (hover == m_dragHover)
        return;
    m_dragHover = hover;
    Q_EMIT dragHoverChanged(hover);
    onUpdateUi();
}
