/*
 * Opens the menu of a peer's row and carries out its three actions. Each action first checks that
 * the row's widget still exists, and shares ownership of the peer, which therefore outlives a
 * change of the list while the menu is open. The actions capture this object as a plain pointer,
 * so it must live as long as the widgets given as context.
 */
#include "ui/desktop/devices/devicerowmenu.h"

#include "peers/transfernodemgr.h"
#include "ui/desktop/devices/mainnodelistcontroller.h"
#include "ui/desktop/devices/mainselectednavcontroller.h"
#include "ui/desktop/kit/clipboardutils.h"
#include "ui/desktop/kit/contextmenu.h"
#include "ui/desktop/kit/dialogviewhelper.h"
#include "ui/desktop/kit/svgutils.h"
#include "ui/desktop/kit/theme.h"

#include <QPointer>

DeviceRowMenu::DeviceRowMenu(
    TransferNodeMgr& nodeMgr, MainSelectedNavController& nav, ClipBoardUtils& clipboard)
    : m_nodeMgr(nodeMgr)
    , m_nav(nav)
    , m_clipboard(clipboard)
{
}

ContextMenu* DeviceRowMenu::open(
    QWidget* context, QPoint globalPosition, std::shared_ptr<TransferNodeWrap> peer)
{
    QPointer<QWidget> guard(context);
    const auto icon
        = [](const char* name) { return SvgUtils::icon(QLatin1String(name), Theme::kTextPrimary); };
    auto* menu = new ContextMenu(context, globalPosition,
        {
            { tr("重命名"), icon("ic_edit"),
                [this, guard, peer] {
                    if (guard)
                        rename(guard, peer);
                } },
            { tr("忘记此设备"), icon("ic_delete"),
                [this, guard, peer] {
                    if (guard)
                        forget(*peer);
                } },
            { tr("复制地址"), icon("ic_copy"),
                [this, guard, peer] {
                    // The address is read when the entry is chosen, not when the menu opens, so a
                    // change in between is picked up.
                    if (guard)
                        m_clipboard.copyStr(guard, MainNodeListController::shownAddress(*peer->transferNode));
                } },
        });
    menu->open();
    return menu;
}

TextInputDialog* DeviceRowMenu::rename(QWidget* context, std::shared_ptr<TransferNodeWrap> peer)
{
    TextInputDialogOptions options;
    options.title = tr("重命名");
    options.initText = peer->getNodeName();
    options.maxLength = kMaxLabelLength;
    QPointer<QWidget> guard(context);
    // The confirmation keeps the uuid alone, so the label is stored for the right peer even if its
    // record is replaced while the dialog is open.
    const QString uuid = peer->transferNode->nodeUuid;
    return DialogViewHelper::showCommonTextInputDialog(
        context,
        [this, guard, uuid](const QString& label) {
            // An empty label is passed on like any other, which is how the peer's own name comes
            // back.
            if (guard)
                m_nodeMgr.setNodeLabel(uuid, label);
            return true;
        },
        tr("留空则显示“%1”").arg(peer->ownName()), options);
}

void DeviceRowMenu::forget(const TransferNodeWrap& peer)
{
    // The selection moves to this device's own page before the peer is dropped, so the page of a
    // forgotten peer is not left showing.
    if (m_nav.isItemSelected(peer))
        m_nav.onMineSelected();
    m_nodeMgr.forgetNode(peer.transferNode->nodeUuid);
}
