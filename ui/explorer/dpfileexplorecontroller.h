#pragma once

#include "ui/explorer/desktoputils.h"
#include "ui/explorer/fekeyboardmgr.h"
#include "ui/explorer/fileexplorecontroller.h"

#include <QPoint>
#include <QSet>
#include <QSize>

// One entry of a tile's context menu.
struct ExplorerMenuEntry
{
    QString text;
    std::function<void()> action;
};

// The desktop explorer: a grid whose column count follows the window,
// click / Ctrl-click / Shift-click / rubber-band selection, context menus,
// keys, copy and paste through the system clipboard, and files dropped from
// the file manager.
class DPFileExploreController : public FileExploreController
{
    Q_OBJECT

public:
    DPFileExploreController(
        const ExplorerServices& services, std::shared_ptr<FileExplorer> explorer, QObject* parent = nullptr);

    // Clears the selection first.
    QCoro::Task<> refreshList() override;
    QCoro::Task<> onChangeFolder(FileUri uri) override;

    int columnCount() const { return m_columnCount; }
    // window width × 6 ÷ 850, rounded.
    static int columnCountFor(int windowWidth);
    void onWinSizeChange(QSize windowSize);

    // Selection, in the order selected.
    const QList<FileItem>& selectedItems() const { return m_selectedItems; }
    int anchorIndex() const { return m_anchorIndex; }
    void clearAllSelected(bool needUpdate = true);
    bool hasItemSelected(const FileItem& item) const;
    void setFileItemSelect(const FileItem& item, bool select);
    // A press on the tile at index, with the modifiers the keyboard manager
    // holds.
    void onFileItemTapDown(int index);
    void selectAll();
    // A rubber band drawn from empty space selects the tiles it touches
    // (rows), besides what was selected when it began if Ctrl was held.
    void onBandStart();
    void onBandRows(const QList<int>& rows);
    // Opens a folder; a file opens in its program (a peer's once it is
    // downloaded).
    virtual void onFileItemDoubleTap(int index);
    // The clicked item, then the other selected ones.
    QList<FileItem> targetSet(int index, bool leaveOutFolders) const;
    virtual QList<ExplorerMenuEntry> tileMenu(int index) = 0;
    // Remote files carry a download button.
    virtual bool hasDownloadButton() const { return false; }
    virtual void onDownloadTap(int /*index*/) { }

    FEKeyBoardMgr& keyboard() { return m_keyboard; }
    // Asks "删除 “name”?" (or "… 等 N 项?"), then deletes and refreshes.
    void confirmDelete(QList<FileItem> targets);
    // The question, the first target named.
    static QString deleteQuestion(const QList<FileItem>& targets);
    void onCopyShortcut();
    void onPasteFiles();
    // A right-click on empty space: the paste menu.
    void showContextMenu(QPoint globalPosition);
    // Files dropped from the system; folders go where acceptsFolders().
    QCoro::Task<> onDropFiles(QStringList paths);
    bool dragHover() const { return m_dragHover; }
    void setDragHover(bool hover);

    // A clipboard or drop list: its files and its folders.
    struct SplitPaths
    {
        QStringList files;
        QStringList folders;
    };
    static SplitPaths splitPaths(const QStringList& paths);
    // The local files among the clipboard's entries.
    QStringList clipboardPaths() const;

Q_SIGNALS:
    void selectionChanged();
    void columnCountChanged(int columns);
    void dragHoverChanged(bool hover);

protected:
    virtual void onCopyFiles(QList<FileItem> /*items*/) { }
    // Whether whole folders can be pasted or dropped here; sendFolders then
    // takes them.
    virtual bool acceptsFolders() const { return false; }
    virtual void sendFolders(QStringList /*folders*/) { }
    // The delete entry: confirmDelete.
    ExplorerMenuEntry deleteEntry(QList<FileItem> targets);
    DesktopUtils& desktop() { return m_desktopUtils; }

    static inline constexpr int kDefaultColumns = 6;

private:
    void onKeyAction(FEKeyBoardMgr::Action action);
    void selectAt(int index);
    // What a paste does with the clipboard's entries.
    void paste(const SplitPaths& split);
    void redrawSelection();

    int m_columnCount = kDefaultColumns;
    QList<FileItem> m_selectedItems;
    QSet<QString> m_selectedUris;
    int m_anchorIndex = -1;
    // The selection a rubber band adds to.
    QList<FileItem> m_bandBase;
    FEKeyBoardMgr m_keyboard;
    DesktopUtils m_desktopUtils;
    bool m_dragHover = false;
};
