/*
 * Drives the add-device flow from typed text or a click on a nearby device, through the connect
 * request and the password prompt, to the final toast. AddDeviceFixture scripts the peer's answers
 * with a fake client that records the requests; AddDeviceEndToEnd uses the main window, in one
 * test against a separate node process. Work goes on after a click returns, so the tests wait for
 * what a user would see, such as a toast, a dialog or the overlay's end, before they check the
 * requests made.
 */
#include "core/sharepreferenceutils.h"
#include "peers/iputils.h"
#include "peers/nearbynodemgr.h"
#include "peers/nearbywire.h"
#include "peers/transfernodemgr.h"
#include "ui/desktop/devices/adddeviceviewhelper.h"
#include "ui/desktop/kit/loadingoverlay.h"
#include "ui/desktop/kit/textinputdialog.h"
#include "ui/desktop/kit/toastutils.h"

#include "tests/support/fakenodeclient.h"
#include "tests/support/nodeprocess.h"
#include "tests/ui/desktop/mainpagefixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>

namespace {
// The visible one-field dialog over window, if any.
TextInputDialog* openDialog(QWidget* window)
{
    // A closed dialog may stay a child of the window, hidden, until it is deleted, so visibility
    // decides and not mere presence.
    for (auto* dialog : window->findChildren<TextInputDialog*>()) {
        if (dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Types into the dialog's field, whichever kind it is, and presses "确定".
void confirm(TextInputDialog* dialog, const QString& text)
{
    // A masked field is a QLineEdit, a plain one a QPlainTextEdit. If no button has the text,
    // nothing is pressed or reported here, and the caller's next wait has to show it.
    if (auto* line = dialog->findChild<QLineEdit*>())
        line->setText(text);
    else
        dialog->findChild<QPlainTextEdit*>()->setPlainText(text);
    for (auto* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("确定"))
            button->click();
    }
}

// The password prompt's line shows the text it was given, masked, and
// selected; under it, the error.
void expectRefusedPassword(TextInputDialog* prompt, const QString& password)
{
    auto* line = prompt->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->echoMode(), QLineEdit::Password);
    // text() and selectedText() return the real characters even while the line shows bullets.
    EXPECT_EQ(line->text(), password);
    EXPECT_EQ(line->selectedText(), password);
    auto* error = prompt->findChild<QLabel*>(QStringLiteral("fieldError"));
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("密码错误"));
    // Both positions are taken in the prompt's coordinates, since the two widgets need not share a
    // parent.
    EXPECT_GT(error->mapTo(prompt, QPoint()).y(), line->mapTo(prompt, QPoint()).y()) << "under the field";
}

bool overlayShown(QWidget* window)
{
    auto* overlay = WindowLayer::find<LoadingOverlay>(window);
    return overlay && overlay->isVisible();
}

const QString kNetworkHint = QStringLiteral(", (请确保连接的是同一网络)");

// The dialogs over a plain window, with a node manager whose peer calls a
// test scripts. The server never starts, so this device counts as
// 127.0.0.1.
struct AddDeviceFixture : ::testing::Test
{
    // Members are built in this order and destroyed in reverse. mgr is given client, clock and
    // prefs, so they come first, and dir comes before prefs because the prefs file lies in it and
    // the directory is removed when dir goes.
    FakeClock clock;
    FakeNodeClient client;
    std::shared_ptr<TransferNode> self = std::make_shared<TransferNode>();
    QTemporaryDir dir;
    SharePreferenceUtils prefs { dir.filePath(QStringLiteral("prefs.json")) };
    TransferNodeMgr mgr { client, clock, prefs, [this] { return self; } };
    StaticNetworkInterfaces interfaces { {} };
    CommonHttpServer server { interfaces };
    QStringList passwords;

    void SetUp() override
    {
        // Set before initContext(), so whatever the manager reads through its callback at startup
        // already has the id.
        self->nodeUuid = QStringLiteral("self");
        mgr.initContext();
    }

    std::unique_ptr<QWidget> shownWindow()
    {
        auto window = std::make_unique<QWidget>();
        window->resize(850, 600);
        window->show();
        // EXPECT and not ASSERT, as an ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }
};
}

TEST_F(AddDeviceFixture, TypedTextDecidesBetweenRefusalDirectConnectAndPortSearch)
{
    // A code names an address without a port, so these five are tried in turn, lowest first.
    const QString ports[] = { QStringLiteral("51016"), QStringLiteral("51017"), QStringLiteral("51018"),
        QStringLiteral("51019"), QStringLiteral("51020") };
    QStringList searched;
    for (const QString& port : ports)
        searched.append(QStringLiteral("http://127.0.0.3:") + port);
    const struct
    {
        QString typed;
        QStringList calls;
        bool staysOpen;
        QString toast;
    } cases[] = {
        { IPUtils::ipStrToCode(QStringLiteral("127.0.0.1")), {}, true, QStringLiteral("不能连接自己") },
        { QStringLiteral("ABC"), {}, true, QStringLiteral("请输入连接码或设备地址") },
        { QStringLiteral("abcdefgh"), {}, true, QStringLiteral("请输入连接码或设备地址") },
        { QStringLiteral("127.0.0.3:51018"), { QStringLiteral("http://127.0.0.3:51018") }, false,
            QStringLiteral("未知错误") + kNetworkHint },
        { IPUtils::ipStrToCode(QStringLiteral("127.0.0.3")), searched, false,
            QStringLiteral("未知错误") + kNetworkHint },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        client.connectCalls.clear();
        // A fresh window for each case, since some rows expect the same toast and an old one must
        // not count.
        auto window = shownWindow();
        // The QPointer turns null when the dialog is deleted, so the last check takes both deleted
        // and hidden as closed.
        QPointer<TextInputDialog> dialog
            = AddDeviceViewHelper::showAddDeviceDialog(window.get(), mgr, server);
        confirm(dialog, c.typed);
        EXPECT_TRUE(waitUntil([&] { return ToastUtils::currentToastText(window.get()) == c.toast; }))
            << ToastUtils::currentToastText(window.get()).toStdString();
        EXPECT_FALSE(overlayShown(window.get()));
        EXPECT_EQ(client.connectCalls, c.calls);
        EXPECT_EQ(dialog && dialog->isVisible(), c.staysOpen);
    }
}

TEST_F(AddDeviceFixture, PasswordPromptStaysOnAWrongPasswordAndRefusesLongOnes)
{
    // 30 characters are still accepted; 31 are refused below.
    const QString good(30, QLatin1Char('p'));
    // The first connect carries an empty password and gets this error, which makes the flow ask
    // for one rather than try the next port.
    client.onConnect = [&](const QString&, const QString& password) {
        passwords.append(password);
        if (password == good)
            return ComExeResult<QuaymoverNodeContext>::ok({});
        return ComExeResult<QuaymoverNodeContext>::error(
            CommonError::make(10000, QStringLiteral("密码错误")));
    };
    auto window = shownWindow();
    confirm(AddDeviceViewHelper::showAddDeviceDialog(window.get(), mgr, server),
        IPUtils::ipStrToCode(QStringLiteral("127.0.0.3")));
    // Both conditions are needed: the prompt must be open and the overlay of the finished request
    // gone before anything is typed.
    ASSERT_TRUE(waitUntil([&] { return openDialog(window.get()) && !overlayShown(window.get()); }));
    QPointer<TextInputDialog> prompt = openDialog(window.get());
    EXPECT_EQ(client.connectCalls, QStringList { QStringLiteral("http://127.0.0.3:51016") })
        << "the first port asked for a password: the others are not tried";

    confirm(prompt, QString(31, QLatin1Char('p')));
    EXPECT_TRUE(
        waitUntil([&] { return ToastUtils::currentToastText(window.get()) == QStringLiteral("密码太长"); }));
    EXPECT_TRUE(prompt && prompt->isVisible());
    EXPECT_EQ(client.connectCalls.size(), 1) << "a refused password makes no request";

    // A wrong password keeps the prompt, its text selected for retyping.
    confirm(prompt, QStringLiteral("wrong"));
    // The request count alone could be reached before the answer is handled; the overlay's end
    // marks that.
    ASSERT_TRUE(waitUntil([&] { return client.connectCalls.size() == 2 && !overlayShown(window.get()); }));
    ASSERT_TRUE(prompt && prompt->isVisible());
    EXPECT_EQ(openDialog(window.get()), prompt.data()) << "the same prompt, no new one";
    expectRefusedPassword(prompt, QStringLiteral("wrong"));
    EXPECT_NE(ToastUtils::currentToastText(window.get()), QStringLiteral("密码错误"))
        << "said under the field, not in a toast";

    confirm(prompt, good);
    EXPECT_TRUE(
        waitUntil([&] { return ToastUtils::currentToastText(window.get()) == QStringLiteral("连接成功"); }));
    // Three requests: the empty first try, the wrong password and the good one. The 31-character
    // password is in neither list.
    EXPECT_EQ(client.connectCalls, QStringList(3, QStringLiteral("http://127.0.0.3:51016")));
    EXPECT_EQ(passwords, (QStringList { QString(), QStringLiteral("wrong"), good }));
    EXPECT_FALSE(prompt);
}

TEST_F(AddDeviceFixture, NearbyDevicesAreListedAndOneClickConnects)
{
    NearbyNodeMgr nearby(clock, prefs, [this] { return self; });
    // Heard as from the network, through the same reading as a datagram.
    const auto hear = [&](const QString& uuid, const QString& name, const QString& ip) {
        // The same address goes into the message and in as the sender, as for a device that
        // announces itself.
        ASSERT_TRUE(nearby.onDatagram(
            NearbyWire::write(NearbyWire::kAnnounce, { uuid, name, QStringLiteral("linux"), ip, 51016 }),
            QHostAddress(ip)));
    };
    hear(QStringLiteral("study"), QStringLiteral("书房电脑"), QStringLiteral("127.0.0.3"));
    hear(QStringLiteral("known"), QStringLiteral("已连接的"), QStringLiteral("127.0.0.4"));
    TransferNode known;
    known.nodeUuid = QStringLiteral("known");
    known.nodeAddress = QStringLiteral("http://127.0.0.4:51016");
    // The manager now has this device as connected, under the same id it announced, so the dialog
    // has to leave it out: two heard, one offered.
    mgr.onNodeConnect(known);

    auto window = shownWindow();
    QPointer<TextInputDialog> dialog
        = AddDeviceViewHelper::showAddDeviceDialog(window.get(), mgr, server, &nearby);
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("nearbyDevices"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 1) << "a device already connected is not offered";
    EXPECT_TRUE(list->item(0)->text().contains(QStringLiteral("书房电脑")));

    // The count is checked with no wait: the open dialog adds the row while onDatagram() runs. The
    // list's visibility may follow later, hence the wait after it.
    hear(QStringLiteral("kitchen"), QStringLiteral("厨房平板"), QStringLiteral("127.0.0.5"));
    ASSERT_EQ(list->count(), 2) << "a device heard while the dialog is open appears";
    ASSERT_TRUE(waitUntil([&] { return list->isVisible(); })) << "the list takes the place of the empty text";

    // The same id from another address is a row of its own, marked, below
    // the device's own; it does not take the device's place.
    hear(QStringLiteral("study"), QStringLiteral("书房电脑"), QStringLiteral("127.0.0.6"));
    ASSERT_EQ(list->count(), 3);
    const QList<QListWidgetItem*> study = list->findItems(QStringLiteral("书房电脑"), Qt::MatchContains);
    ASSERT_EQ(study.size(), 2);
    EXPECT_TRUE(study[0]->text().contains(QStringLiteral("127.0.0.3")));
    EXPECT_FALSE(study[0]->text().contains(QStringLiteral("未验证")));
    EXPECT_TRUE(study[1]->text().contains(QStringLiteral("127.0.0.6")));
    EXPECT_TRUE(study[1]->text().contains(QStringLiteral("未验证")));
    // Item views receive the mouse on their viewport, and visualItemRect() is in the viewport's
    // coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(study.first()).center());
    EXPECT_TRUE(waitUntil([&] { return !dialog; })) << "the dialog closes at once";
    EXPECT_TRUE(waitUntil([&] { return !client.connectCalls.isEmpty() && !overlayShown(window.get()); }));
    EXPECT_EQ(client.connectCalls, QStringList { QStringLiteral("http://127.0.0.3:51016") })
        << "one request to the device's own address, no port search";
}

// The real thing: the main window's add button, a code, a wrong and then the
// right password, against a whole node process on loopback.
struct AddDeviceEndToEnd : MainWindowFixture
{
};

TEST_F(AddDeviceEndToEnd, CodeAndPasswordConnectARealPeer)
{
    QTemporaryDir peerDir;
    const QString peerIp = QStringLiteral("127.0.0.71");
    NodeProcess peer(peerDir.path(),
        { QStringLiteral("--interfaces"), QStringLiteral("lo=") + peerIp, QStringLiteral("--node-password"),
            QStringLiteral("pw") });
    ASSERT_TRUE(peer.waitForOutput(QStringLiteral("address: "))) << peer.output().toStdString();

    auto* add = page->findChild<QToolButton*>(QStringLiteral("addDevice"));
    ASSERT_NE(add, nullptr);
    add->click();
    TextInputDialog* dialog = openDialog(window.get());
    ASSERT_NE(dialog, nullptr);
    confirm(dialog, IPUtils::ipStrToCode(peerIp));

    // The password prompt opens once the code's dialog has gone and the port
    // search under the overlay has ended; a wrong password keeps it open.
    QPointer<TextInputDialog> codeDialog = dialog;
    // Without the codeDialog check, openDialog() could return the code's own dialog, to be taken
    // for the prompt. The long timeout covers a port search and a real request.
    ASSERT_TRUE(waitUntil(
        [&] { return !codeDialog && openDialog(window.get()) && !overlayShown(window.get()); }, 15000))
        << "no password prompt";
    QPointer<TextInputDialog> prompt = openDialog(window.get());
    confirm(prompt, QStringLiteral("nope"));
    auto* error = prompt->findChild<QLabel*>(QStringLiteral("fieldError"));
    // The label exists from the start but hidden; it appears once the peer has refused the
    // password.
    ASSERT_TRUE(waitUntil([&] { return error->isVisible() && !overlayShown(window.get()); }, 15000));
    expectRefusedPassword(prompt, QStringLiteral("nope"));
    confirm(prompt, QStringLiteral("pw"));
    ASSERT_TRUE(waitUntil(
        [&] { return ToastUtils::currentToastText(window.get()) == QStringLiteral("连接成功"); }, 15000))
        << ToastUtils::currentToastText(window.get()).toStdString();
    bool listed = false;
    for (const auto& wrap : app->nodeMgr().getNodeList())
        listed = listed || wrap->transferNode->nodeAddress.contains(peerIp);
    EXPECT_TRUE(listed);
}

// Nothing answers at an address tried: typed with a port, as a code (the
// node's ports are searched), or a nearby device that has gone since it
// announced itself. The message names the address.
TEST_F(AddDeviceEndToEnd, UnreachableAddressIsNamed)
{
    QString closed;
    {
        // listen() with no port lets the system choose a free one. The server closes at the end of
        // the block, leaving a port on which nothing listens.
        QTcpServer gone;
        ASSERT_TRUE(gone.listen(QHostAddress(QStringLiteral("127.0.0.74"))));
        closed = QStringLiteral("127.0.0.74:%1").arg(gone.serverPort());
    }
    app->nearbyMgr().onDatagram(NearbyWire::write(NearbyWire::kAnnounce,
                                    { QStringLiteral("gone"), QStringLiteral("走了的"),
                                        QStringLiteral("linux"), QStringLiteral("127.0.0.76"), 51016 }),
        QHostAddress(QStringLiteral("127.0.0.76")));
    // The expected address has a port where a single one was tried, and none for the code, where
    // several ports were searched.
    const struct
    {
        const char* name;
        QString typed; // "" for a click on the nearby device
        QString address;
    } cases[] = {
        { "address and port", closed, closed },
        { "code", IPUtils::ipStrToCode(QStringLiteral("127.0.0.75")), QStringLiteral("127.0.0.75") },
        { "nearby device gone", QString(), QStringLiteral("127.0.0.76:51016") },
    };
    auto* add = page->findChild<QToolButton*>(QStringLiteral("addDevice"));
    ASSERT_NE(add, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        add->click();
        TextInputDialog* dialog = openDialog(window.get());
        ASSERT_NE(dialog, nullptr);
        if (c.typed.isEmpty()) {
            auto* list = dialog->findChild<QListWidget*>(QStringLiteral("nearbyDevices"));
            ASSERT_TRUE(list && list->count() == 1);
            Q_EMIT list->itemClicked(list->item(0));
        } else {
            confirm(dialog, c.typed);
        }
        const QString expected = QStringLiteral("无法连接到 %1").arg(c.address) + kNetworkHint;
        // All cases share one window, but each names a different address, so the previous toast
        // cannot satisfy this wait.
        EXPECT_TRUE(waitUntil([&] { return ToastUtils::currentToastText(window.get()) == expected; }, 15000))
            << ToastUtils::currentToastText(window.get()).toStdString();
        // The next case must not open its dialog while this attempt still runs.
        ASSERT_TRUE(waitUntil([&] { return !overlayShown(window.get()); }));
    }
}
