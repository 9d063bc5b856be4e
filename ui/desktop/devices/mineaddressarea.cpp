/*
 * Shows how this device can be reached and lets the user move its server to another address. The
 * widgets are built once; refresh then rereads the server's state, both at the end of construction
 * and after each started, stopped or error signal. A choice in the address dialog starts a
 * coroutine that stores the address, stops the server and starts it again under a loading overlay.
 * The server's own signals bring the new address onto the page, so the switch itself updates no
 * label.
 */
#include "ui/desktop/devices/mineaddressarea.h"

#include "core/errorreporter.h"
#include "core/sharepreferenceutils.h"
#include "peers/iputils.h"
#include "server/selftransfernode.h"
#include "ui/desktop/devices/qrcodedialog.h"
#include "ui/desktop/devices/serveraddressdialog.h"
#include "ui/desktop/kit/commonviewhelper.h"
#include "ui/desktop/kit/pagewidgets.h"
#include "ui/desktop/kit/sidewaysscrollarea.h"
#include "ui/desktop/kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

#include <chrono>

namespace {
const QColor kWarningRed = QColor::fromRgba(0xFFE53935);
// A server that neither starts nor fails within this time is left to its
// own signals; the overlay must not stay up for ever.
constexpr auto kServerSettleLimit = std::chrono::seconds(15);

// Waits until the server has left a starting or stopping state, by its
// signals and within a bound.
QCoro::Task<> waitForServerSettled(SelfTransferNode& node)
{
    const auto busy = [&node] {
        return node.state() == EServerState::ESS_Starting || node.state() == EServerState::ESS_Stopping;
    };
    // Without this return, a server already at rest would send no signal and the wait would last
    // the full limit.
    if (!busy())
        co_return;
    // One timer serves as both the limit and the wake-up: it fires after 15 seconds, or at the
    // next turn of the event loop once a signal restarts it with 0.
    QTimer gate;
    gate.setSingleShot(true);
    gate.start(kServerSettleLimit);
    const auto settle = [&gate] { gate.start(0); };
    // The timer is the context object, so these connections end with it when the coroutine
    // finishes.
    QObject::connect(&node, &CommonHttpServerEx::serverStarted, &gate, settle);
    QObject::connect(&node, &CommonHttpServerEx::serverStopped, &gate, settle);
    QObject::connect(&node, &CommonHttpServerEx::serverError, &gate, settle);
    co_await gate;
}

QCoro::Task<> switchTo(SelfTransferNode& node, ServerAddressItem address)
{
    // The server must have left its stopping state before it is started, hence the wait between
    // the two calls. Running into the limit raises no error, so the steps go on regardless; the
    // two waits together take at most about 30 seconds.
    node.selectPrefServerInterface(address);
    node.stopServer();
    co_await waitForServerSettled(node);
    node.startServer();
    co_await waitForServerSettled(node);
}
}

MineAddressArea::MineAddressArea(DesktopContext context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_clipboard(context.clipboard)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_switch = PageWidgets::textButton(QStringLiteral("switchAddress"), Theme::kLinkBlue);
    m_switch->setText(tr("切换"));
    connect(m_switch, &QPushButton::clicked, this, &MineAddressArea::showServerAddressDialog);
    layout->addWidget(m_switch);
    layout->addWidget(PageWidgets::label(tr("设备地址:"), Theme::kTextPrimary, 14));
    m_address = PageWidgets::textButton(QStringLiteral("serverAddress"), Theme::kThemeBlue);
    m_address->setToolTip(tr("复制"));
    // The text is read at the click, so the copy matches what refresh last put there.
    connect(m_address, &QPushButton::clicked, this, [this] { m_clipboard.copyStr(this, m_address->text()); });
    layout->addWidget(m_address);
    layout->addSpacing(12);
    layout->addWidget(PageWidgets::label(tr("连接码:"), Theme::kTextPrimary, 14));
    m_code = PageWidgets::textButton(QStringLiteral("connectionCode"), Theme::kThemeBlue);
    QFont codeFont = m_code->font();
    // The spacing is only in the font; the copied code contains no extra blanks.
    codeFont.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    m_code->setFont(codeFont);
    m_code->setToolTip(tr("复制"));
    connect(m_code, &QPushButton::clicked, this, [this] { m_clipboard.copyStr(this, m_code->text()); });
    layout->addWidget(m_code);
    auto* qr = PageWidgets::iconButton(QStringLiteral("ic_qrcode"), tr("二维码"), "showQrCode", 18);
    connect(qr, &QToolButton::clicked, this, &MineAddressArea::showQrCode);
    layout->addWidget(qr);
    layout->addStretch(1);
    // The whole row sits in the scroll area, so showing or hiding that one widget covers the
    // address, the code and the buttons.
    m_addressScroll = new SidewaysScrollArea(row);
    column->addWidget(m_addressScroll);

    m_tip = new QWidget;
    m_tip->setObjectName(QStringLiteral("multiAddressTip"));
    auto* tipLayout = new QHBoxLayout(m_tip);
    tipLayout->setContentsMargins(0, 0, 0, 0);
    tipLayout->setSpacing(6);
    auto* tipText = PageWidgets::label(
        tr("此设备地址存在多个,如果其它设备连接不上，请尝试点击上面的切换"), kWarningRed, 12);
    tipText->setWordWrap(true);
    tipLayout->addWidget(tipText, 1);
    auto* dismiss = PageWidgets::textButton(QStringLiteral("hideMultiAddressTip"), kWarningRed, 12);
    dismiss->setText(tr("不再提示"));
    connect(dismiss, &QPushButton::clicked, this, &MineAddressArea::hideMultiAddressTip);
    tipLayout->addWidget(dismiss, 0, Qt::AlignTop);
    column->addWidget(m_tip);

    m_noNetwork = PageWidgets::label(tr("请连接网络"), kWarningRed, 14);
    m_noNetwork->setObjectName(QStringLiteral("noNetwork"));
    column->addWidget(m_noNetwork);

    SelfTransferNode& node = m_context.selfNode;
    connect(&node, &CommonHttpServerEx::serverStarted, this, &MineAddressArea::refresh);
    connect(&node, &CommonHttpServerEx::serverStopped, this, &MineAddressArea::refresh);
    connect(&node, &CommonHttpServerEx::serverError, this, &MineAddressArea::refresh);
    // The server may have started before this area existed, in which case no signal would fill the
    // page.
    refresh();
}

void MineAddressArea::refresh()
{
    SelfTransferNode& node = m_context.selfNode;
    // Starting and stopping count as not started, so the network label also shows briefly during a
    // switch of address.
    const bool started = node.state() == EServerState::ESS_Started;
    const bool several = node.addressList().size() > 1;
    m_addressScroll->setVisible(started);
    m_noNetwork->setVisible(!started);
    // With two addresses on a running server, the switch button and the tip both appear, the tip
    // only until it is dismissed; with one address neither does.
    m_tip->setVisible(started && several && SPHelper(m_context.prefs).getShowMultiAddressTips());
    // The old texts may stay, as their row is hidden; they are set again before anyone can rely on
    // them.
    if (!started)
        return;
    m_switch->setVisible(several);
    m_address->setText(node.getServerAddress());
    m_code->setText(IPUtils::ipStrToCode(node.getIPStr()));
    // Comes last, when the texts and the switch button's visibility are settled.
    m_addressScroll->fitHeight();
}

QrCodeDialog* MineAddressArea::showQrCode()
{
    return QrCodeDialog::showQrCode(this, m_context.selfNode.getUrl());
}

ServerAddressDialog* MineAddressArea::showServerAddressDialog()
{
    SelfTransferNode& node = m_context.selfNode;
    auto* dialog = new ServerAddressDialog(this, node.addressList(), node.getPort());
    // The coroutine takes the address by value, so the signal's reference need not outlive this
    // call.
    connect(dialog, &ServerAddressDialog::addressChosen, this, [this](const ServerAddressItem& address) {
        startDetached(switchServerAddress(address)); // it runs under the overlay
    });
    // open returns at once; the choice arrives later through addressChosen.
    dialog->open();
    return dialog;
}

QCoro::Task<> MineAddressArea::switchServerAddress(ServerAddressItem address)
{
    SelfTransferNode& node = m_context.selfNode;
    // Choosing the current address must not interrupt the server with a restart.
    if (node.isAddressSameAsCur(address))
        co_return;
    // The node outlives the page, so the steps need nothing of the area.
    // Lambdas stay out of co_await expressions: gcc 12 destroys their
    // captures twice.
    std::function<QCoro::Task<>()> steps = [&node, address] { return switchTo(node, address); };
    co_await CommonViewHelper::asyncWrapWithLoadingEx(this, std::move(steps));
}

void MineAddressArea::hideMultiAddressTip()
{
    SPHelper(m_context.prefs).setShowMultiAddressTips();
    // No server signal follows a changed preference, so the tip is re-evaluated here.
    refresh();
}
