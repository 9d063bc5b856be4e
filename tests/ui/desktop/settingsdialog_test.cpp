/*
 * Tests the update helper against a scripted update source, and the settings dialog inside the
 * application's main window. In the update tests a check hands the scripted answer to the helper,
 * which turns it into one tip for the title bar and one for the settings row; running a tip's
 * action starts a download that waits at a gate until the test opens it. So a test sets the answer
 * first, then checks, starts and finishes. The settings tests open the dialog from the title bar,
 * click its rows, and compare what it shows with the manager, preference or fake desktop service
 * behind each row. Gate declares a signal inside a .cpp file, which is why the generated moc file
 * is included at the very end.
 */
#include "clipboard/shareclipboardmgr.h"
#include "core/envconfig.h"
#include "core/sharepreferenceutils.h"
#include "peers/nearbynodemgr.h"
#include "server/nodepwdmgr.h"
#include "server/selftransfernode.h"
#include "ui/desktop/kit/textinputdialog.h"
#include "ui/desktop/kit/toastutils.h"
#include "ui/desktop/settings/phonepagedialog.h"
#include "ui/desktop/settings/settingsdialog.h"
#include "ui/desktop/settings/updateviewhelper.h"
#include "ui/desktop/shell/windowcaptionwidget.h"

#include "tests/support/fakedesktop.h"
#include "tests/ui/desktop/mainpagefixture.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <qcoro/qcorosignal.h>

namespace {
using Tip = UpdateViewHelper::Tip;
using Action = Tip::Action;

// Opens when a test lets a waiting call go on.
class Gate : public QObject
{
    Q_OBJECT

public:
    // Kept beside the signal because a signal sent while nobody waits is lost. A download that
    // begins after the gate has opened sees this flag and does not wait.
    bool isOpen = false;
    void open()
    {
        // Set before the signal goes out, so that whatever the signal resumes already finds the
        // gate open.
        isOpen = true;
        Q_EMIT opened();
    }

Q_SIGNALS:
    void opened();
};

// The vendor's update service as a test scripts it: each check answers
// answer; a download writes body (or fails) once its gate opens.
class FakeUpdateSource : public UpdateSource
{
public:
    Answer answer;
    QByteArray body = "package";
    // Read only after the gate has opened, so a test may still change it while the download is
    // waiting.
    bool downloadSucceeds = true;
    Gate downloadGate;
    int checks = 0;
    QString askedPlatform;

    // Has no co_await, so it finishes without ever suspending. The counter lets a test prove that
    // a check was not passed on to the source at all.
    QCoro::Task<Answer> check(QString platform, QString) override
    {
        ++checks;
        askedPlatform = platform;
        co_return answer;
    }

    // Suspends only at a closed gate. With the gate open from the start the whole download runs
    // through in one go, which the digest test relies on.
    QCoro::Task<bool> download(QString, QString savePath) override
    {
        if (!downloadGate.isOpen)
            co_await qCoro(&downloadGate, &Gate::opened);
        if (!downloadSucceeds)
            co_return false;
        // QFile creates the file but not its folder, and the package goes into a subfolder of the
        // cache that does not exist at first.
        QDir().mkpath(QFileInfo(savePath).path());
        QFile file(savePath);
        if (!file.open(QIODevice::WriteOnly))
            co_return false;
        file.write(body);
        co_return true;
    }
};

// The helper is built from the cache path, the source and the launcher, so it has to stay declared
// after them: members are constructed in this order and destroyed in reverse.
struct UpdateFixture : ::testing::Test
{
    QTemporaryDir cache;
    FakeUpdateSource source;
    FakeDesktopLauncher launcher;
    UpdateViewHelper updates { &source, launcher, cache.path(), QStringLiteral("18") };

    // An answer with code 200 and a full address. The last part of that address is the file name
    // the package is expected to get. Without an argument the answer names no digest.
    UpdateSource::Answer offer(std::optional<QString> sha256 = std::nullopt)
    {
        return { 200, QStringLiteral("https://updates.example/pkg/wharfline_1.3.0_amd64.deb"), sha256 };
    }
    void check() { runTask(updates.checkUpdate()); }
    // Starts the download; it waits at the gate.
    void startDownload() { updates.run(Action::StartUpdate); }
    // Waits for any state other than Running, so it serves the failing download as well as the
    // successful one; the caller checks which it was. It returns void because ASSERT_TRUE needs
    // that.
    void finishDownload()
    {
        source.downloadGate.open();
        ASSERT_TRUE(
            waitUntil([&] { return updates.downloadState() != UpdateViewHelper::DownloadState::Running; }));
    }
};

// Leaves the address and the digest at their defaults. With code 200 this makes an offer that has
// nothing to download.
UpdateSource::Answer codeOnly(int code)
{
    UpdateSource::Answer answer;
    answer.code = code;
    return answer;
}

// Gives 64 lower-case hex digits, as toHex writes them; the digest test turns one into upper case
// to show that case does not matter.
QString sha256Of(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}
}

// Nothing is asked without a service, but the settings row says why.
TEST(UpdateViewHelper, WithoutAServiceTheCheckSaysSo)
{
    FakeDesktopLauncher launcher;
    UpdateViewHelper updates(nullptr, launcher, QDir::tempPath(), QStringLiteral("18"));
    // Before the first check even the settings row is empty. It is the check that finds no service
    // and sets the text expected further down.
    EXPECT_EQ(updates.settingsTip(), Tip {});
    runTask(updates.checkUpdate());
    EXPECT_EQ(updates.checkState(), UpdateViewHelper::CheckState::NoService);
    EXPECT_EQ(updates.titleTip(), Tip {});
    EXPECT_EQ(updates.settingsTip(), Tip { "未配置服务" });
}

TEST_F(UpdateFixture, CheckAnswersShowInBothViews)
{
    // All cases run through the same helper, so each check must also replace the tips of the one
    // before. The title bar speaks up only for an offer, while the settings row reports every
    // outcome; -1 and 500 both read as a failed check.
    const struct
    {
        int code;
        Tip title;
        Tip settings;
    } cases[] = {
        { 10013, {}, { "已是最新版本" } },
        { -1, {}, { "检查失败" } },
        { 500, {}, { "检查失败" } },
        { 200, { "有新版本", Action::StartUpdate }, { "点击开始更新版本", Action::StartUpdate } },
    };
    for (const auto& c : cases) {
        source.answer = c.code == 200 ? offer() : codeOnly(c.code);
        check();
        EXPECT_EQ(updates.titleTip(), c.title) << c.code;
        EXPECT_EQ(updates.settingsTip(), c.settings) << c.code;
    }
    // Compared with a fixed name, so this expectation holds only where the tests run on Linux.
    EXPECT_EQ(source.askedPlatform, QStringLiteral("linux")) << "asks for the system it runs on";
}

TEST_F(UpdateFixture, DownloadStatesAndWhatAClickDoes)
{
    source.answer = offer();
    check();
    EXPECT_EQ(updates.downloadState(), UpdateViewHelper::DownloadState::None) << "nothing starts on its own";

    startDownload();
    // The tip names no action, unlike the offer before it and the install tip after it.
    const Tip downloading { "下载更新中..." };
    EXPECT_EQ(updates.titleTip(), downloading);
    EXPECT_EQ(updates.settingsTip(), downloading);
    check();
    // The one check counted is the one made before the download. The second call returned without
    // reaching the source, although the download was still held at the gate.
    EXPECT_EQ(source.checks, 1) << "no check while downloading";

    finishDownload();
    const Tip install { "点击安装更新", Action::Install };
    EXPECT_EQ(updates.titleTip(), install);
    EXPECT_EQ(updates.settingsTip(), install);
    // Made of the cache folder, the subfolder "update" and the last part of the offered address.
    const QString package = QDir(cache.path()).filePath(QStringLiteral("update/wharfline_1.3.0_amd64.deb"));
    EXPECT_EQ(updates.installerPath(), package) << "the package keeps its own name";
    EXPECT_TRUE(QFile::exists(package));
    updates.run(Action::Install);
    EXPECT_EQ(launcher.revealedPaths, QStringList { package }) << "shown in its folder, not run";
    EXPECT_TRUE(launcher.openedPaths.isEmpty());
}

TEST_F(UpdateFixture, FailedDownloadOffersAnotherTryAndACheckClearsIt)
{
    source.answer = offer();
    check();
    // Set while the gate is still closed, so the download starts normally and fails only once it
    // is let go.
    source.downloadSucceeds = false;
    startDownload();
    finishDownload();
    // Carries the same action as the original offer, so a click on the failure starts the download
    // again.
    const Tip failed { "下载更新失败", Action::StartUpdate };
    EXPECT_EQ(updates.titleTip(), failed);
    EXPECT_EQ(updates.settingsTip(), failed);

    // A failed download does not block a check as a running one does. The new answer takes the
    // state back to None, and with it the failure text goes from the settings row.
    source.answer = codeOnly(10013);
    check();
    EXPECT_EQ(updates.downloadState(), UpdateViewHelper::DownloadState::None);
    EXPECT_EQ(updates.settingsTip(), Tip { "已是最新版本" });
}

TEST_F(UpdateFixture, PackageIsKeptOnlyWhenItsDigestMatches)
{
    // The upper-case digest must match the lower-case one computed from the file. A missing digest
    // is accepted, since there is nothing to compare with. The third case names the digest of
    // other bytes than the source writes, so the download itself succeeds and only the comparison
    // fails.
    const struct
    {
        const char* name;
        std::optional<QString> sha256;
        UpdateViewHelper::DownloadState state;
        bool kept;
    } cases[] = {
        { "matching digest", sha256Of("package").toUpper(), UpdateViewHelper::DownloadState::Done, true },
        { "no digest named", std::nullopt, UpdateViewHelper::DownloadState::Done, true },
        { "other digest", sha256Of("tampered"), UpdateViewHelper::DownloadState::Failed, false },
    };
    for (const auto& c : cases) {
        // A finished download stays; each case starts afresh.
        UpdateViewHelper fresh(&source, launcher, cache.path(), QStringLiteral("18"));
        source.answer = offer(c.sha256);
        // Only the flag is set, without the signal, because nothing waits yet. The download then
        // finds the gate open and runTask comes back with the final state.
        source.downloadGate.isOpen = true;
        runTask(fresh.checkUpdate());
        runTask(fresh.startUpdate());
        EXPECT_EQ(fresh.downloadState(), c.state) << c.name;
        // Asked after a failure too: the path the helper names then must not lead to a file.
        EXPECT_EQ(QFile::exists(fresh.installerPath()), c.kept) << c.name;
        if (!c.kept) {
            // The extra parentheses keep the comma inside the braces from splitting the macro's
            // arguments.
            EXPECT_EQ(fresh.titleTip(), (Tip { "安装包校验失败", Action::StartUpdate })) << c.name;
        }
    }
}

TEST_F(UpdateFixture, OfferWithoutAnAddressFailsInsteadOfHanging)
{
    // The offer is still announced, as the code alone decides that; the missing address matters
    // only when the download is started.
    source.answer = codeOnly(200);
    check();
    EXPECT_EQ(updates.titleTip(), (Tip { "有新版本", Action::StartUpdate }));
    startDownload();
    // The gate is never opened here. A call that got as far as the source would wait there and
    // leave the state at Running, so Failed right after the start shows that the source was not
    // asked.
    EXPECT_EQ(updates.downloadState(), UpdateViewHelper::DownloadState::Failed);
}

TEST(UpdateViewHelper, PackageNameComesFromTheAddressAndStaysInItsFolder)
{
    // The query is dropped and the path is percent-decoded before the last part is taken:
    // "..%2F..%2Fbashrc" becomes "../../bashrc" and leaves "bashrc". Backslashes turn into
    // underscores, so "x\..\evil.exe" stays one name. An empty last part or ".." gives no usable
    // name, and the fixed one is used.
    const struct
    {
        const char* url;
        const char* name;
    } cases[] = {
        { "https://u.example/a/wharfline_1.3.deb", "wharfline_1.3.deb" },
        { "https://u.example/a/wharfline%201.3.deb?token=x", "wharfline 1.3.deb" },
        { "https://u.example/a/..%2F..%2Fbashrc", "bashrc" },
        { "https://u.example/a/x%5C..%5Cevil.exe", "x_.._evil.exe" },
        { "https://u.example/", "wharfline-update" },
        { "https://u.example/a/..", "wharfline-update" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateViewHelper::packagePath(QStringLiteral("/c/update"), QString::fromUtf8(c.url)),
            QStringLiteral("/c/update/") + QString::fromUtf8(c.name))
            << c.url;
}

namespace {
struct SettingsFixture : MainWindowFixture
{
    // Returns null when the button or the dialog is missing, so callers assert on the result.
    // EXPECT is used here because ASSERT cannot be used in a function that returns a value.
    SettingsDialog* openSettings()
    {
        auto* button = page->findChild<QToolButton*>(QStringLiteral("captionSettings"));
        EXPECT_NE(button, nullptr);
        if (button)
            button->click();
        return window->findChild<SettingsDialog*>();
    }
};
}

TEST_F(SettingsFixture, PasswordOfThirtyIsTakenLongerIsRefusedEmptyRemovesIt)
{
    SettingsDialog* settings = openSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->passwordStateText(), QStringLiteral("无"));
    // The cases build on each other in one dialog. 31 characters are refused and nothing is
    // stored; 30 are taken; the two Chinese characters are short enough but refused for their
    // kind, and the 30 stored before must survive; the empty entry then removes them. An empty
    // refusal means the entry was accepted.
    const struct
    {
        QString entry;
        QString refusal;
        QString state;
        QString stored;
    } cases[] = {
        { QString(31, QLatin1Char('a')), QStringLiteral("密码太长"), QStringLiteral("无"), QString() },
        { QString(30, QLatin1Char('b')), QString(), QStringLiteral("已设置"), QString(30, QLatin1Char('b')) },
        { QStringLiteral("密码"), QStringLiteral("密码只能包含英文字母、数字和英文符号"),
            QStringLiteral("已设置"), QString(30, QLatin1Char('b')) },
        { QString(), QString(), QStringLiteral("无"), QString() },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(settings->applyPassword(c.entry), c.refusal) << c.entry.size();
        EXPECT_EQ(settings->passwordStateText(), c.state) << c.entry.size();
        EXPECT_EQ(app->nodePwdMgr().ownPwd(), c.stored) << c.entry.size();
    }
}

TEST_F(SettingsFixture, PasswordDialogStaysOpenOnARefusal)
{
    SettingsDialog* settings = openSettings();
    ASSERT_NE(settings, nullptr);
    settings->editPassword();
    auto* input = window->findChild<TextInputDialog*>();
    ASSERT_NE(input, nullptr);
    // Turns null if the dialog is deleted, so the check at the end can be made even if the dialog
    // has gone.
    QPointer<TextInputDialog> guard(input);
    auto* line = input->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr) << "a masked entry is one line";
    line->setText(QString(31, QLatin1Char('x')));
    for (auto* button : input->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("确定"))
            button->click();
    }
    // The toast is awaited first. Once it shows, the refusal has been handled, and a dialog that
    // is still visible has stayed open in spite of it.
    EXPECT_TRUE(
        waitUntil([&] { return ToastUtils::currentToastText(window.get()) == QStringLiteral("密码太长"); }));
    EXPECT_TRUE(guard && guard->isVisible()) << "the entry can be corrected";
}

TEST_F(SettingsFixture, RowsAndClosing)
{
    SettingsDialog* settings = openSettings();
    ASSERT_NE(settings, nullptr);
    QPointer<SettingsDialog> guard(settings);
    const EnvConfig& env = app->envConfig();
    // The label is found by its text and not by a name: the version name followed by the version
    // code in brackets.
    bool versionShown = false;
    for (auto* label : settings->findChildren<QLabel*>())
        versionShown |= label->text() == QStringLiteral("%1(%2)").arg(env.versionName(), env.versionCode());
    EXPECT_TRUE(versionShown);
    EXPECT_FALSE(settings->updateTip()->isVisible()) << "no update service: no check, nothing to show";

    auto* privacy = settings->findChild<QAbstractButton*>(QStringLiteral("privacyRow"));
    ASSERT_NE(privacy, nullptr);
    privacy->click();
    EXPECT_EQ(launcher.openedUrls, QList<QUrl> { QUrl(app->config().privacyPageUrl) });

    // Five pixels from the dialog's top left corner, which lies outside the panel but still on the
    // dialog.
    QTest::mouseClick(settings, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(guard && guard->isVisible()) << "a click beside the panel does nothing";
    auto* close = settings->findChild<QToolButton*>(QStringLiteral("closeSettings"));
    ASSERT_NE(close, nullptr);
    close->click();
    // Waits for the dialog to be deleted; one that was merely hidden would keep the pointer set.
    EXPECT_TRUE(waitUntil([&] { return !guard; }));
}

TEST_F(SettingsFixture, StartWithTheSessionFollowsItsRow)
{
    SettingsDialog* settings = openSettings();
    ASSERT_NE(settings, nullptr);
    auto* row = settings->findChild<QAbstractButton*>(QStringLiteral("startWithSessionRow"));
    auto* box = settings->findChild<QCheckBox*>(QStringLiteral("startWithSession"));
    ASSERT_TRUE(row && box);
    EXPECT_FALSE(box->isChecked()) << "off until chosen";

    row->click();
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(autostart.entry);
    EXPECT_TRUE(autostart.arguments.contains(QStringLiteral("--minimized")));

    // The fake now refuses changes to the entry. The click asks for off, but the box has to show
    // what is really in place, so it stays checked and a toast tells why.
    autostart.writable = false;
    row->click();
    EXPECT_TRUE(box->isChecked()) << "an entry that cannot be removed stays shown as on";
    EXPECT_TRUE(waitUntil([&] {
        return ToastUtils::currentToastText(window.get()) == QStringLiteral("无法修改开机自动启动");
    }));

    // The same click works once the entry can be changed, so the refusal has left nothing behind
    // that blocks the row.
    autostart.writable = true;
    row->click();
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(autostart.entry);
}

// Switches that are on until turned off: announcing to nearby devices and
// taking a peer's newer shared text by itself.
TEST_F(SettingsFixture, SwitchesOnByDefaultFollowTheirRowsAndAreKept)
{
    SettingsDialog* settings = openSettings();
    ASSERT_NE(settings, nullptr);
    // The name of the box also gives the name of its row: "announceNearby" is toggled through
    // "announceNearbyRow". The third member reads the value where it takes effect, which is a
    // manager for the first two cases and the preference itself for the others.
    const struct
    {
        const char* box;
        QString key;
        std::function<bool()> manager;
    } cases[] = {
        { "announceNearby", SettingsKeys::kAnnounceNearby,
            [&] { return app->nearbyMgr().announceEnabled(); } },
        { "autoSyncClipboard", SettingsKeys::kAutoSyncClipboard,
            [&] { return app->shareClipBoardMgr().autoSyncEnabled(); } },
        // The node's routes read the setting itself on every request.
        { "allowBrowsers", SettingsKeys::kAllowBrowsers,
            [&] { return app->prefs().getBool(SettingsKeys::kAllowBrowsers, true); } },
        // Read by the start-up code whenever a peer comes online.
        { "resumeTransfersAtStart", SettingsKeys::kResumeTransfersAtStart,
            [&] { return app->prefs().getBool(SettingsKeys::kResumeTransfersAtStart, true); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        auto* row = settings->findChild<QAbstractButton*>(QLatin1String(c.box) + QStringLiteral("Row"));
        auto* box = settings->findChild<QCheckBox*>(QLatin1String(c.box));
        ASSERT_TRUE(row && box);
        EXPECT_TRUE(box->isChecked()) << "on until chosen";
        EXPECT_TRUE(c.manager());
        // Off first, because each switch starts on; the second click brings it back, so both
        // directions are covered.
        for (const bool expected : { false, true }) {
            row->click();
            EXPECT_EQ(box->isChecked(), expected);
            EXPECT_EQ(c.manager(), expected);
            // The default passed in is the opposite of what is expected. If the click had not
            // stored the key, the default would come back and the check would fail.
            EXPECT_EQ(app->prefs().getBool(c.key, !expected), expected);
        }
    }
}

// "用手机打开" shows the page's address, as a code and as text, while
// browsers are allowed.
TEST_F(SettingsFixture, PhoneRowShowsThePageAddressWhileBrowsersAreAllowed)
{
    SettingsDialog* settings = openSettings();
    ASSERT_NE(settings, nullptr);
    auto* row = settings->findChild<QAbstractButton*>(QStringLiteral("phonePageRow"));
    auto* allow = settings->findChild<QAbstractButton*>(QStringLiteral("allowBrowsersRow"));
    ASSERT_TRUE(row && allow);
    EXPECT_TRUE(row->isEnabled());
    row->click();
    auto* dialog = window->findChild<PhonePageDialog*>();
    ASSERT_NE(dialog, nullptr);
    const QString address = app->selfNode().getUrl() + QStringLiteral("/web/");
    EXPECT_EQ(dialog->address(), address);
    auto* text = dialog->findChild<QLabel*>(QStringLiteral("phonePageAddress"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), address);
    auto* code = dialog->findChild<QLabel*>(QStringLiteral("phonePageQr"));
    ASSERT_NE(code, nullptr);
    EXPECT_FALSE(code->pixmap().isNull());
    // The encrypted address beside it, with the fingerprint a browser's
    // warning about the node's own certificate is checked against.
    ASSERT_NE(app->selfNode().tlsPort(), 0);
    auto* secure = dialog->findChild<QLabel*>(QStringLiteral("phonePageSecureAddress"));
    auto* print = dialog->findChild<QLabel*>(QStringLiteral("phonePageFingerprint"));
    ASSERT_TRUE(secure && print);
    // The host is the one of the plain address, but the port is the node's separate TLS port.
    EXPECT_EQ(secure->text(),
        QStringLiteral("https://%1:%2/web/")
            .arg(QUrl(app->selfNode().getUrl()).host(), QString::number(app->selfNode().tlsPort())));
    const QString fingerprint = app->tlsFingerprint();
    ASSERT_EQ(fingerprint.size(), 64);
    // 64 hex digits are 32 bytes; shown as pairs with a colon between them they take 32 * 3 - 1 =
    // 95 characters.
    EXPECT_EQ(print->text().size(), 32 * 3 - 1);
    // Without the colons and in lower case the shown text must be the very fingerprint the
    // application reports.
    EXPECT_EQ(print->text().remove(QLatin1Char(':')).toLower(), fingerprint);
    dialog->close();

    // Browsers are allowed by default, so a single click on this row refuses them.
    allow->click();
    EXPECT_FALSE(row->isEnabled()) << "no page to open while browsers are refused";
}

#include "settingsdialog_test.moc"
