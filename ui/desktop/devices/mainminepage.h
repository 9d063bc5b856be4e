#pragma once

#include "files/savediritem.h"
#include "ui/desktop/kit/clipboardutils.h"
#include "ui/desktop/kit/desktopcontext.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class AddSaveDirDialog;
class MineAddressArea;
class QLabel;
class QMenu;
class QToolButton;
class QVBoxLayout;
class SidewaysScrollArea;
class TextInputDialog;

// This device: how others reach it (name, address, connection code, QR
// code), whether its server is up, and below a toolbar the explorer over
// one of its storage spaces. Follows the server and the storage spaces by
// their signals.
//
// The explorer is not built here. The page asks its factory for a view
// over the shown space at every change of space (the previous view is
// deleted), and turns the toolbar's explorer commands into signals for
// whoever drives that view.
class MainMinePage : public QWidget
{
    Q_OBJECT

public:
    // Builds the explorer view over a space; the page owns and deletes it.
    using ExplorerFactory = std::function<QWidget*(const SaveDirItem& space, QWidget* parent)>;

    explicit MainMinePage(DesktopContext context, QWidget* parent = nullptr);
    ~MainMinePage() override;

    // Builds the view for the shown space at once, and for every later one.
    void setExplorerFactory(ExplorerFactory factory);
    // The factory's current view; none until a factory is set.
    QWidget* explorerView() const { return m_explorerView; }
    // Where the view sits: the rest of the page under the toolbar.
    QWidget* explorerSlot() const { return m_explorerSlot; }

    const SaveDirItem& selectedItem() const { return m_selectedItem; }
    const QList<SaveDirItem>& spaceItems() const { return m_spaceItems; }
    // Shows space: a fresh explorer over it, spaceChanged, the page rebuilt.
    void changeSD(const SaveDirItem& space);
    // Re-reads the node, the server and the spaces into the page.
    void refresh();

    // The user's commands, as the page's controls run them.
    TextInputDialog* editNodeName();
    AddSaveDirDialog* onAddDir();
    QCoro::Task<> addSpace(QString path, QString alias);
    QCoro::Task<> deleteCurrentSpace();
    TextInputDialog* renameCurrentSpace();
    void openSpaceFolder();
    void uploadFiles();

    static constexpr qsizetype kMaxNameLength = 20;

Q_SIGNALS:
    // The shown space changed; an explorer driver re-targets here.
    void spaceChanged(const SaveDirItem& space);
    // The toolbar's explorer commands, for the explorer of the shown space.
    void newFolderRequested();
    void uploadRequested(const QStringList& paths);
    void refreshRequested();
    // The device name was stored; the navigation column shows it.
    void nodeNameChanged();

private:
    QWidget* buildNameRow();
    QWidget* buildToolbar();
    void refreshSpaceButton();
    void onSpacesChanged();
    void showSpaceDropDown();
    void showSpaceMenu();
    QCoro::Task<> renameSpace(QString sdId, QString name);

    DesktopContext m_context;
    ClipBoardUtils m_clipboard;
    SaveDirItem m_selectedItem;
    QList<SaveDirItem> m_spaceItems;
    ExplorerFactory m_explorerFactory;
    QPointer<QWidget> m_explorerView;

    QLabel* m_name = nullptr;
    SidewaysScrollArea* m_nameScroll = nullptr;
    MineAddressArea* m_addressArea = nullptr;
    QToolButton* m_spaceButton = nullptr;
    QMenu* m_spaceDropDown = nullptr;
    QMenu* m_spaceMenu = nullptr;
    QWidget* m_explorerSlot = nullptr;
    QVBoxLayout* m_explorerLayout = nullptr;
};
