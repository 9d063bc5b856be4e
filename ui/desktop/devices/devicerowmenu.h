#pragma once

#include <QCoreApplication>
#include <QPoint>

#include <memory>

class ClipBoardUtils;
class ContextMenu;
class MainSelectedNavController;
class TextInputDialog;
class TransferNodeMgr;
class QWidget;
struct TransferNodeWrap;

// The menu of a peer's row: "重命名" gives the peer a name on this device
// alone, "忘记此设备" drops it until it connects again, "复制地址" puts
// its IP:PORT on the clipboard.
class DeviceRowMenu
{
    Q_DECLARE_TR_FUNCTIONS(DeviceRowMenu)

public:
    DeviceRowMenu(TransferNodeMgr& nodeMgr, MainSelectedNavController& nav, ClipBoardUtils& clipboard);

    ContextMenu* open(QWidget* context, QPoint globalPosition, std::shared_ptr<TransferNodeWrap> peer);
    // Starts from the name shown; left empty, the peer's own name returns.
    TextInputDialog* rename(QWidget* context, std::shared_ptr<TransferNodeWrap> peer);
    // The peer's page goes with it, if it is the one shown.
    void forget(const TransferNodeWrap& peer);

    // As long as this device's own name may be.
    static constexpr int kMaxLabelLength = 20;

private:
    TransferNodeMgr& m_nodeMgr;
    MainSelectedNavController& m_nav;
    ClipBoardUtils& m_clipboard;
};
