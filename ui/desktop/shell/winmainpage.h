#pragma once

#include "ui/desktop/kit/clipboardutils.h"
#include "ui/desktop/kit/desktopcontext.h"

#include <QWidget>

#include <memory>

struct TransferNodeWrap;
class DeviceRowMenu;
class MainNodeListController;
class MainSelectedNavController;
class NavEntryRow;
class QListView;
class QPushButton;
class QuaymoverListViewHelper;
class UpdateViewHelper;
class QVBoxLayout;
class WindowCaptionWidget;

// The one page of the main window: title bar, navigation column (this
// device, the shared clipboard, the peers) and the page of the selected
// entry. Starts the node's server once it is shown on the event loop.
class WinMainPage : public QWidget
{
    Q_OBJECT

public:
    explicit WinMainPage(DesktopContext context, QWidget* parent = nullptr);
    ~WinMainPage() override;

    MainSelectedNavController& navController() { return *m_navController; }
    MainNodeListController& nodeListController() { return *m_nodeListController; }
    WindowCaptionWidget& caption() { return *m_caption; }
    QListView& peerList() { return *m_peerList; }
    // The page area's current page and the key it was built for.
    QWidget* currentPage() const { return m_page; }
    QString currentPageKey() const { return m_pageKey; }
    UpdateViewHelper& updates() { return *m_updates; }
    QPushButton& updateTip() { return *m_updateTip; }
    // The settings dialog over the window.
    void openSettings();
    // Refreshes what depends on the own node (name, address).
    void onSelectedUpdate();
    // Asks which online peer gets the files, then shows that peer's page and
    // uploads them into the folder it shows. Without such a peer, says so.
    void offerUpload(const QStringList& files);
    // The transfer list over the window, as its title-bar button opens it.
    void openTransferList();

private:
    QWidget* buildNavColumn();
    NavEntryRow* buildMineNavItem();
    NavEntryRow* buildShareContentNavItem();
    QWidget* buildHeaderRow();
    void buildNavMainPage();
    QWidget* createPage(const QString& key);
    void refreshMineNavItem();
    void refreshUpdateTip();
    void uploadTo(const std::shared_ptr<TransferNodeWrap>& peer, const QStringList& files);

    DesktopContext m_context;
    ClipBoardUtils m_clipboard;
    MainSelectedNavController* m_navController = nullptr;
    MainNodeListController* m_nodeListController = nullptr;
    std::unique_ptr<DeviceRowMenu> m_rowMenu;
    WindowCaptionWidget* m_caption = nullptr;
    NavEntryRow* m_mineRow = nullptr;
    NavEntryRow* m_shareRow = nullptr;
    QListView* m_peerList = nullptr;
    QVBoxLayout* m_pageArea = nullptr;
    QWidget* m_page = nullptr;
    QString m_pageKey;
    UpdateViewHelper* m_updates = nullptr;
    QuaymoverListViewHelper* m_transferList = nullptr;
    QPushButton* m_updateTip = nullptr;
    bool m_updateChecked = false;
};
