#include "ui/desktop/devices/devicerowmenu.h"

#include "peers/peertlspins.h"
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
    TransferNodeMgr& nodeMgr, MainSelectedNavController& nav, ClipBoardUtils& clipboard, PeerTlsPins& tlsPins)
    : m_nodeMgr(nodeMgr)
    , m_nav(nav)
    , m_clipboard(clipboard)
    , m_tlsPins(tlsPins)
{
}

ContextMenu* DeviceRowMenu::open(
    QWidget* context, QPoint globalPosition, std::shared_ptr<TransferNodeWrap> peer)
{
    QPointer<QWidget> guard(context);
    const auto icon
        = [](const char* name) { return SvgUtils::icon(QLatin1String(name), Theme::kTextPrimary); };
    QList<ContextMenuEntry> entries {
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
                if (guard)
                    m_clipboard.copyStr(guard, MainNodeListController::shownAddress(*peer->transferNode));
            } },
    };
    if (m_tlsPins.state(peer->transferNode->nodeUuid) == PeerTlsPins::State::Changed) {
        entries.append({ tr("接受新身份"), icon("ic_lock"), [this, guard, peer] {
                            if (guard)
                                acceptNewIdentity(guard, *peer);
                        } });
    }
    auto* menu = new ContextMenu(context, globalPosition, std::move(entries));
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
    const QString uuid = peer->transferNode->nodeUuid;
    return DialogViewHelper::showCommonTextInputDialog(
        context,
        [this, guard, uuid](const QString& label) {
            if (guard)
                m_nodeMgr.setNodeLabel(uuid, label);
            return true;
        },
        tr("留空则显示“%1”").arg(peer->ownName()), options);
}

AlertDialog* DeviceRowMenu::acceptNewIdentity(QWidget* context, const TransferNodeWrap& peer)
{
    const QString uuid = peer.transferNode->nodeUuid;
    const auto identity = m_tlsPins.identity(uuid);
    if (!identity || identity->changedTo.isEmpty())
        return nullptr;
    QPointer<QWidget> guard(context);
    return DialogViewHelper::showCommonAlertDialog(context,
        tr("“%1”的身份已变化。\n原指纹：%2\n新指纹：%3\n只在确认对方换了证书（例如重装过）时接受。")
            .arg(peer.getNodeName(), MainNodeListController::shownFingerprint(identity->sha256),
                MainNodeListController::shownFingerprint(identity->changedTo)),
        [this, guard, uuid] {
            if (guard)
                m_tlsPins.acceptChanged(uuid);
        });
}

void DeviceRowMenu::forget(const TransferNodeWrap& peer)
{
    if (m_nav.isItemSelected(peer))
        m_nav.onMineSelected();
    m_nodeMgr.forgetNode(peer.transferNode->nodeUuid);
}
