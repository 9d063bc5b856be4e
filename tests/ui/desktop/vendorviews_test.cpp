/*
 * Tests the views that lean on the vendor service: the feedback dialog, the auto-connect control,
 * the service line in the settings and the update flow. With the scripted server, an action in a
 * view leaves its socket in a waiting list, the test looks at the state in between, and answer()
 * then ends the call with the result the test wants. A second fixture opens the same window
 * without a service, where the views have to say so and send nothing. The update test needs no
 * window and talks to a registry process of its own.
 */
#include "core/appconfig.h"
#include "core/envconfig.h"
#include "core/jsonutils.h"
#include "peers/autoconnectmgr.h"
#include "ui/desktop/devices/autoconnectviewhelper.h"
#include "ui/desktop/kit/toastutils.h"
#include "ui/desktop/settings/feedbackdialog.h"
#include "ui/desktop/settings/settingsdialog.h"
#include "ui/desktop/settings/updateviewhelper.h"
#include "ui/desktop/settings/vendorupdatesource.h"
#include "vendor/apphttphelper.h"

#include "tests/support/fakedesktop.h"
#include "tests/support/fakehttpserver.h"
#include "tests/support/registryprocess.h"
#include "tests/ui/desktop/dialogprobes.h"
#include "tests/ui/desktop/mainpagefixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTcpSocket>
#include <QToolButton>

namespace {
// The main window of a program whose vendor service is a scripted server;
// every call but the registration at the server's start waits until the
// test answers it.
struct VendorViewsFixture : MainWindowFixture
{
    FakeHttpServer service { QStringLiteral("127.0.11.20") };
    // Sockets of calls not yet answered, oldest first. answer() takes the first without checking,
    // so a test first waits until one is there.
    QList<QTcpSocket*> waiting;

    VendorViewsFixture()
    {
        // GoogleTest runs the constructor before SetUp, so the configuration is written by then.
        // The file is flushed and closed when the constructor returns.
        QFile config(dir.filePath(QStringLiteral("config.json")));
        config.open(QIODevice::WriteOnly);
        config.write(
            QStringLiteral(R"({"webApiBaseUrl":"%1/api","appBaseUrl":"%1"})").arg(service.url()).toUtf8());
        service.setHandler([this](const FakeHttpServer::Request& request, QTcpSocket& socket) {
            // Answering this call at once keeps it out of the waiting list, so a size of 1 in the
            // tests means the call they are after.
            if (request.path.endsWith("/updateNodeInfo"))
                FakeHttpServer::answer(200, "OK", R"({"code":200,"message":"","data":null})")(
                    request, socket);
            else
                waiting.append(&socket);
        });
    }
    void answer(int code)
    {
        QTcpSocket* socket = waiting.takeFirst();
        // The HTTP status stays 200 and the result travels in the JSON code, so answer(500) plays
        // a service that replies with a failure, not a broken transport.
        socket->write(FakeHttpServer::response(
            200, "OK", QByteArray(R"({"code":)") + QByteArray::number(code) + R"(,"message":"","data":[]})"));
        // Qt sends what is still buffered before it closes the connection, so the response is not
        // cut off.
        socket->disconnectFromHost();
    }
    qsizetype lookups() const
    {
        // Counts the device lookups among all requests received; the auto-connect test uses it to
        // tell one run from two.
        return std::count_if(service.requests.begin(), service.requests.end(),
            [](const FakeHttpServer::Request& r) { return r.path.endsWith("/getNodeInfoList"); });
    }
    QString toast() { return ToastUtils::currentToastText(window.get()); }
    FeedBackDialog* openFeedback()
    {
        page->findChild<QToolButton*>(QStringLiteral("captionFeedback"))->click();
        return openDialog<FeedBackDialog>(window.get());
    }
};

// Keeps the configuration MainWindowFixture comes with; its tests expect no service to be set.
struct QuietViewsFixture : MainWindowFixture
{
};
}

TEST_F(VendorViewsFixture, FeedbackIsCheckedSentAndAcknowledged)
{
    // The window's first showing started an auto-connect run; let it end.
    ASSERT_TRUE(waitUntil([&] { return waiting.size() == 1; }));
    answer(200);
    ASSERT_TRUE(waitUntil([&] { return !app->autoConnectMgr().autoConnecting(); }));
    // Taken after the auto-connect run has ended, so a late request of that run cannot be mistaken
    // for feedback.
    const qsizetype before = service.requests.size();

    FeedBackDialog* dialog = openFeedback();
    ASSERT_NE(dialog, nullptr);
    // Turns null when the dialog is deleted. The raw pointer is used further only after the guard
    // has shown that the dialog survived the failure.
    QPointer<FeedBackDialog> guard(dialog);
    dialog->submitButton()->click();
    EXPECT_TRUE(waitUntil([&] { return toast() == QStringLiteral("请填写反馈内容"); }));
    EXPECT_EQ(service.requests.size(), before) << "nothing is sent without a text";

    dialog->contentField()->setPlainText(QStringLiteral("传输很快"));
    dialog->submitButton()->click();
    ASSERT_TRUE(waitUntil([&] { return waiting.size() == 1; }));
    answer(500);
    EXPECT_TRUE(waitUntil([&] { return toast() == QStringLiteral("提交失败"); }));
    ASSERT_TRUE(guard && guard->isVisible()) << "a failed submission keeps the dialog and its texts";
    EXPECT_EQ(dialog->contentField()->toPlainText(), QStringLiteral("传输很快"));

    dialog->emailField()->setText(QStringLiteral("a@b"));
    dialog->submitButton()->click();
    // The failed call has already been taken off the list, so a size of 1 means a new request and
    // not the old one.
    ASSERT_TRUE(waitUntil([&] { return waiting.size() == 1; }));
    // The text was typed before the failure and the address after it; both have to be in the
    // second request.
    const auto body = JsonUtils::parse(service.requests.last().body.toStdString());
    EXPECT_EQ(service.requests.last().path, QByteArray("/api/logans/feedback/report"));
    EXPECT_EQ(body["content"], "传输很快");
    EXPECT_EQ(body["emailAddr"], "a@b");
    answer(200);
    EXPECT_TRUE(waitUntil([&] { return toast() == QStringLiteral("提交成功"); }));
    EXPECT_TRUE(waitUntil([&] { return !guard; }));
}

TEST_F(VendorViewsFixture, AutoConnectControlShowsARunAndIgnoresPressesDuringIt)
{
    auto* control = page->findChild<AutoConnectViewHelper*>();
    ASSERT_NE(control, nullptr);
    // The first showing started a run, which waits for the registry.
    ASSERT_TRUE(waitUntil([&] { return waiting.size() == 1; }));
    EXPECT_EQ(control->text(), QStringLiteral("尝试自动添加中..."));
    EXPECT_FALSE(control->isEnabled());
    // The control is disabled during the run, so the second start goes straight to the manager,
    // which has to turn it down itself.
    app->autoConnectMgr().startAutoConnect();
    answer(200);
    EXPECT_TRUE(waitUntil([&] { return control->text() == QStringLiteral("尝试自动添加设备"); }));
    EXPECT_EQ(lookups(), 1) << "a press during a run starts nothing";

    control->click();
    // Once the run is over a press does start a new one, so a new call is waiting.
    ASSERT_TRUE(waitUntil([&] { return waiting.size() == 1; }));
    answer(200);
    EXPECT_TRUE(waitUntil([&] { return control->isEnabled(); }));

    // The settings name the service.
    page->findChild<QToolButton*>(QStringLiteral("captionSettings"))->click();
    auto* state = window->findChild<QLabel*>(QStringLiteral("vendorServiceState"));
    ASSERT_NE(state, nullptr);
    // The authority is the host and port alone, without the scheme or a path.
    EXPECT_EQ(state->text(), QUrl(service.url()).authority());
}

TEST_F(QuietViewsFixture, WithoutAServiceFeedbackCannotBeSentAndSettingsSaySo)
{
    auto* feedbackButton = page->findChild<QToolButton*>(QStringLiteral("captionFeedback"));
    ASSERT_NE(feedbackButton, nullptr);
    // isVisibleTo() asks whether the button would show if the page did, so the result does not
    // depend on the page being on screen. A hidden button still takes click(), since only a
    // disabled one ignores it.
    EXPECT_FALSE(feedbackButton->isVisibleTo(page)) << "no button for feedback that has nowhere to go";
    // The dialog, reached anyway, cannot send either.
    feedbackButton->click();
    auto* dialog = openDialog<FeedBackDialog>(window.get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->submitButton()->isEnabled());
    EXPECT_NE(dialog->findChild<QLabel*>(QStringLiteral("feedbackNoService")), nullptr);
    dialog->close();

    page->findChild<QToolButton*>(QStringLiteral("captionSettings"))->click();
    auto* state = window->findChild<QLabel*>(QStringLiteral("vendorServiceState"));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->text(), QStringLiteral("未配置"));
    // The count covers the program's whole run so far, its start included.
    EXPECT_EQ(app->vendor().sentRequests(), 0);
}

// Without a service a press on "尝试自动添加设备" still answers, and asks
// nobody.
TEST_F(QuietViewsFixture, AutoConnectWithoutAServiceSaysSo)
{
    auto* control = page->findChild<AutoConnectViewHelper*>();
    ASSERT_NE(control, nullptr);
    // A press on a disabled button is lost, so the test waits until the control is enabled.
    ASSERT_TRUE(waitUntil([&] { return control->isEnabled(); }));
    control->click();
    EXPECT_TRUE(waitUntil([&] {
        return ToastUtils::currentToastText(window.get())
            == QStringLiteral("未配置服务，可在设置中填写服务地址");
    })) << ToastUtils::currentToastText(window.get()).toStdString();
    EXPECT_FALSE(app->autoConnectMgr().autoConnecting());
    EXPECT_EQ(app->vendor().sentRequests(), 0);
}

// The update flow against the registry service: an installer is kept only
// when its bytes match the digest the service named.
TEST(UpdateFromRegistry, PackageIsKeptOnlyWithTheNamedDigest)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("registry"));
    // 204,804 bytes with an ending unlike the rest, so a download cut short or missing its last
    // piece would not compare equal.
    const QByteArray package = QByteArray(200 * 1024, 'q') + "tail";
    QDir().mkpath(data + QStringLiteral("/downloads"));
    QFile file(data + QStringLiteral("/downloads/wharfline_2.0.deb"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(package);
    // Closed so that the bytes are on disk before the registry, a separate process, reads them.
    file.close();
    // Rewrites the single release on offer. Its version code 99 lies above the "1" the update
    // helpers are given, so a check finds an update. A failed ASSERT in here leaves the lambda,
    // not the test.
    const auto offer = [&](const QByteArray& sha256) {
        QFile releases(data + QStringLiteral("/releases.json"));
        ASSERT_TRUE(releases.open(QIODevice::WriteOnly | QIODevice::Truncate));
        releases.write(QByteArray(R"([{"platform":")") + UpdateViewHelper::platformName().toUtf8()
            + R"(","versionCode":99,"url":"downloads/wharfline_2.0.deb","sha256":")" + sha256 + R"("}])");
    };
    const QByteArray right = QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex();
    offer(right);
    RegistryProcess registry(QStringLiteral("127.0.11.21"), { QStringLiteral("--data-dir"), data });
    // The registry has to be listening before its address goes into the configuration.
    ASSERT_NE(registry.waitForPort(), 0);
    AppConfig config = AppConfig::defaults();
    config.webApiBaseUrl = registry.url() + QStringLiteral("/api");
    EnvConfig env(config);
    FakeClock clock;
    AppHttpHelper http(config, env, clock, QStringLiteral("u"), [] { return QString(64, QLatin1Char('k')); });
    VendorUpdateSource source(http);
    FakeDesktopLauncher launcher;
    UpdateViewHelper updates(&source, launcher, dir.filePath(QStringLiteral("cache")), QStringLiteral("1"));

    // The check comes first, as it is what finds the offer that startUpdate() then downloads.
    runTask(updates.checkUpdate());
    ASSERT_EQ(updates.titleTip().action, UpdateViewHelper::Tip::Action::StartUpdate);
    runTask(updates.startUpdate());
    ASSERT_EQ(updates.downloadState(), UpdateViewHelper::DownloadState::Done);
    QFile kept(updates.installerPath());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), package);
    kept.close();
    // The second helper uses the same cache folder. Without this removal the last check could find
    // the first installer instead of judging the second download.
    QFile::remove(updates.installerPath());

    // The same file offered under another digest: fetched, refused, removed.
    offer(QByteArray(64, 'e'));
    // A helper of its own, so the finished download of the first leaves no state behind. The
    // digest now on offer has the right length of 64 hex digits but does not match the package, so
    // the refusal comes from comparing it.
    UpdateViewHelper second(&source, launcher, dir.filePath(QStringLiteral("cache")), QStringLiteral("1"));
    runTask(second.checkUpdate());
    runTask(second.startUpdate());
    EXPECT_EQ(second.downloadState(), UpdateViewHelper::DownloadState::Failed);
    EXPECT_FALSE(QFile::exists(second.installerPath()));
}
