/*
 * Turns a typed address or a picked nearby device into a connect attempt and shows how it ended.
 * Input that parses to a URL is connected directly, an IP goes through a port search first, and
 * both run under the loading overlay. The result lands in an Outcome local to the waiting
 * coroutine, and showOutcome() makes a toast or a password prompt of it. Widgets are held in
 * QPointers because they can be destroyed during a wait.
 */
#include "ui/desktop/devices/adddeviceviewhelper.h"

#include "core/errorreporter.h"
#include "server/commonhttpserver.h"
#include "ui/desktop/devices/nearbydevicelist.h"
#include "ui/desktop/kit/commonviewhelper.h"
#include "ui/desktop/kit/dialogviewhelper.h"
#include "ui/desktop/kit/toastutils.h"

using ConnectFlow::Outcome;
using ConnectFlow::Target;

namespace {
// The overlay takes a task without a result, so the outcome is written through a pointer into the
// caller's coroutine frame. That frame must stay alive until this task ends. The strings come by
// value so that this coroutine keeps its own copies while suspended.
QCoro::Task<> searchPorts(TransferNodeMgr& nodeMgr, QString ip, Outcome* outcome)
{
    *outcome = co_await ConnectFlow::startConnectWithIP(nodeMgr, std::move(ip));
}

QCoro::Task<> connectTo(TransferNodeMgr& nodeMgr, QString url, QString peerPwd, Outcome* outcome)
{
    *outcome = co_await ConnectFlow::startConnect(nodeMgr, std::move(url), std::move(peerPwd));
}
}

TextInputDialog* AddDeviceViewHelper::showAddDeviceDialog(
    QWidget* context, TransferNodeMgr& nodeMgr, const CommonHttpServer& server, NearbyNodeMgr* nearby)
{
    QPointer<QWidget> window = context->window();
    TextInputDialogOptions options;
    options.canInputEmpty = false;
    options.title = tr("连接设备");
    // The answer tells the dialog whether to close: true for a started connect, false to leave the
    // text there for correction.
    const auto confirm = [window, &nodeMgr, &server](const QString& typed) {
        if (!window)
            return true;
        // The own address is read now: the server may have moved since the
        // dialog opened.
        const Target target = ConnectFlow::parseTarget(typed, server.getIPStr());
        switch (target.kind) {
        case Target::Kind::Url:
            startDetached(startConnect(window, nodeMgr, target.value)); // the dialog closes at once
            return true;
        case Target::Kind::Ip:
            startDetached(startConnectWithIP(window, nodeMgr, target.value)); // likewise
            return true;
        case Target::Kind::Self:
            ToastUtils::showShortToastEx(window, tr("不能连接自己"));
            return false;
        // Leaves the switch for the hint below, which keeps the dialog open.
        case Target::Kind::Invalid:
            break;
        }
        ToastUtils::showShortToastEx(window, tr("请输入连接码或设备地址"));
        return false;
    };
    TextInputDialog* dialog = DialogViewHelper::showCommonTextInputDialog(
        context, std::function<bool(const QString&)>(confirm), tr("请输入连接码或设备地址"), options);
    if (nearby) {
        auto* list = new NearbyDeviceList(*nearby, nodeMgr);
        dialog->addBelowField(list);
        QPointer<TextInputDialog> guard(dialog);
        // The dialog is the context object, so Qt drops this connection when the dialog is
        // destroyed.
        QObject::connect(
            list, &NearbyDeviceList::picked, dialog, [window, guard, &nodeMgr](const QString& url) {
                if (!window || !guard)
                    return;
                // The same connect as a typed address, password prompt included;
                // the dialog closes at once.
                startDetached(startConnect(window, nodeMgr, url));
                guard->close();
            });
    }
    return dialog;
}

QCoro::Task<Outcome> AddDeviceViewHelper::startConnectWithIP(
    QWidget* context, TransferNodeMgr& nodeMgr, QString ip)
{
    QPointer<QWidget> window = context->window();
    // Lives in this coroutine's frame, so the reference captured by the search stays valid across
    // the co_await.
    Outcome outcome;
    // Lambdas stay out of co_await expressions: gcc 12 destroys their
    // captures twice.
    std::function<QCoro::Task<>()> search
        = [&nodeMgr, ip, &outcome] { return searchPorts(nodeMgr, ip, &outcome); };
    co_await CommonViewHelper::asyncWrapWithLoadingEx(window, std::move(search));
    // If the window went away during the wait, the QPointer yields null and showOutcome() does
    // nothing; the caller still gets the outcome.
    showOutcome(window, nodeMgr, outcome, FailureToast::Short);
    co_return outcome;
}

QCoro::Task<Outcome> AddDeviceViewHelper::startConnect(
    QWidget* context, TransferNodeMgr& nodeMgr, QString url)
{
    QPointer<QWidget> window = context->window();
    Outcome outcome;
    // The first try carries an empty password. A NeedsPassword outcome then leads through
    // showOutcome() to the prompt, which repeats the connect with the typed one.
    std::function<QCoro::Task<>()> connect
        = [&nodeMgr, url, &outcome] { return connectTo(nodeMgr, url, QString(), &outcome); };
    co_await CommonViewHelper::asyncWrapWithLoadingEx(window, std::move(connect));
    showOutcome(window, nodeMgr, outcome, FailureToast::Long);
    co_return outcome;
}

TextInputDialog* AddDeviceViewHelper::inputConnectPwd(QWidget* context, TransferNodeMgr& nodeMgr, QString url)
{
    QPointer<QWidget> window = context->window();
    TextInputDialogOptions options;
    options.canInputEmpty = false;
    options.masked = true;
    options.title = tr("输入连接密码");
    // The confirmation needs the prompt, which is made after it.
    auto prompt = std::make_shared<QPointer<TextInputDialog>>();
    // The shared QPointer is still null when captured and is filled once the dialog exists; both
    // holders see the same one. It does not own the dialog, so no ownership cycle arises.
    TextInputDialog::Confirm confirm = [window, &nodeMgr, url, prompt](QString password) {
        return tryPassword(window, nodeMgr, url, std::move(password), prompt);
    };
    *prompt = DialogViewHelper::showCommonTextInputDialog(
        context, std::move(confirm), tr("请输入连接密码,长度不超过30个字符"), options);
    return *prompt;
}

QCoro::Task<bool> AddDeviceViewHelper::tryPassword(QPointer<QWidget> window, TransferNodeMgr& nodeMgr,
    QString url, QString password, std::shared_ptr<QPointer<TextInputDialog>> prompt)
{
    if (!window)
        co_return true;
    // A non-empty answer is a refusal. It is settled before the overlay appears, so no connect is
    // tried and the prompt stays open.
    if (!ConnectFlow::checkPassword(password).isEmpty()) {
        ToastUtils::showShortToast(window, tr("密码太长"));
        co_return false;
    }
    Outcome outcome;
    std::function<QCoro::Task<>()> connect
        = [&nodeMgr, url, password, &outcome] { return connectTo(nodeMgr, url, password, &outcome); };
    co_await CommonViewHelper::asyncWrapWithLoadingEx(window, std::move(connect));
    // Handled here rather than in showOutcome(), which would open a second prompt on top of this
    // one. Other outcomes, failures included, close the prompt and get their toast.
    if (outcome.kind == Outcome::Kind::NeedsPassword) {
        // The prompt may have been cancelled while the connect was running.
        if (*prompt)
            (*prompt)->setFieldError(tr("密码错误"));
        co_return false;
    }
    showOutcome(window, nodeMgr, outcome, FailureToast::Long);
    co_return true;
}

void AddDeviceViewHelper::showOutcome(
    QWidget* window, TransferNodeMgr& nodeMgr, const Outcome& outcome, FailureToast toast)
{
    if (!window)
        return;
    switch (outcome.kind) {
    case Outcome::Kind::Connected:
        ToastUtils::showShortToast(window, tr("连接成功"));
        return;
    case Outcome::Kind::NeedsPassword:
        // The URL comes from the outcome because a port search was started with an IP alone.
        inputConnectPwd(window, nodeMgr, outcome.url);
        return;
    case Outcome::Kind::Unreachable:
    case Outcome::Kind::Failed:
        break;
    }
    // Unreachable and Failed both arrive here: the first builds its text from the address, the
    // second brings its own. Both get the same network hint appended.
    const QString failure = outcome.kind == Outcome::Kind::Unreachable
        ? tr("无法连接到 %1").arg(outcome.address)
        : outcome.failure;
    const QString text = failure + tr(", (请确保连接的是同一网络)");
    if (toast == FailureToast::Short)
        ToastUtils::showShortToast(window, text);
    else
        ToastUtils::showToast(window, text);
}
