#pragma once

#include "peers/savediritembean.h"
#include "server/transfernodewrap.h"
#include "ui/desktop/kit/desktopcontext.h"

#include <QWidget>

#include <memory>

class DesktopExplorerView;
class QMenu;
class QToolButton;
class QVBoxLayout;
class SendDirListWidget;

// Browses one storage space of a peer at a time: the space drop-down,
// new folder, upload and refresh, and the explorer below. While the peer
// does not answer, the explorer shows it offline and the toolbar is off.
// One page per peer; the main page keeps it while the same peer stays
// selected.
class NodeItemPage : public QWidget
{
    Q_OBJECT

public:
    NodeItemPage(DesktopContext context, std::shared_ptr<TransferNodeWrap> peer, QWidget* parent = nullptr);
    ~NodeItemPage() override;

    const SaveDirItemBean& shownSpace() const { return m_shownSpace; }
    SendDirListWidget& sendDirListWidget() { return *m_sendDirList; }
    void changeSD(const SaveDirItemBean& space);
    DesktopExplorerView* explorerView() const { return m_explorer; }
    // Uploads into the folder the explorer shows, as a drop there does.
    void uploadFiles(const QStringList& paths);

private:
    void openSpaceMenu();
    void onUpload();
    // Says so and answers false when the peer takes no uploads.
    bool canReceive();
    void showOffline(bool offline);

    DesktopContext m_context;
    std::shared_ptr<TransferNodeWrap> m_peer;
    SaveDirItemBean m_shownSpace;
    SendDirListWidget* m_sendDirList = nullptr;
    QToolButton* m_spaceButton = nullptr;
    QMenu* m_spaceMenu = nullptr;
    QVBoxLayout* m_layout = nullptr;
    // The toolbar's buttons, off while the peer is offline.
    QList<QWidget*> m_actions;
    DesktopExplorerView* m_explorer = nullptr;
};
