#include "platform/qt/qtdesktopnotifier.h"

#include "tests/support/testutils.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// A notification service of our own on a bus of our own: it records what
// it is asked to show and answers ids from 41 on.
class FakeNotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call
    {
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout;
    };
    QList<Call> calls;

public Q_SLOTS:
    uint Notify(const QString& appName, uint, const QString&, const QString& summary, const QString& body,
        const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        calls.append({ appName, summary, body, actions, hints, timeout });
        return uint(40 + calls.size());
    }
};

// One bus for the whole run: the process's session bus is made once, on
// first use, from DBUS_SESSION_BUS_ADDRESS.
struct BusFixture : ::testing::Test
{
    static inline QTemporaryDir* config = nullptr;
    static inline QProcess* daemon = nullptr;
    static inline QString address;

    static void SetUpTestSuite()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty())
            return;
        // No service folders: nothing installed here (a real notification
        // daemon) is started in the fake's place.
        config = new QTemporaryDir;
        QFile file(config->filePath(QStringLiteral("bus.conf")));
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write("<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                   "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                   "</busconfig>");
        file.close();
        daemon = new QProcess;
        daemon->start(program,
            { QStringLiteral("--config-file=") + file.fileName(), QStringLiteral("--nofork"),
                QStringLiteral("--print-address") });
        if (daemon->waitForReadyRead(5000))
            address = QString::fromLatin1(daemon->readLine().trimmed());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toLatin1());
    }

    static void TearDownTestSuite()
    {
        if (daemon) {
            daemon->kill();
            daemon->waitForFinished(5000);
        }
        delete std::exchange(daemon, nullptr);
        delete std::exchange(config, nullptr);
    }

    void SetUp() override
    {
        if (address.isEmpty())
            GTEST_SKIP() << "no dbus-daemon to run a bus of our own";
    }

    // The service's side of the bus.
    static QDBusConnection serviceBus()
    {
        return QDBusConnection::connectToBus(address, QStringLiteral("service"));
    }

    static void emitSignal(const QString& name, const QVariantList& arguments)
    {
        QDBusMessage message = QDBusMessage::createSignal(kPath, kService, name);
        message.setArguments(arguments);
        serviceBus().send(message);
    }
};
}

// Without a service nothing is shown and nothing fails; with one, the
// notification goes out with its buttons, and only presses on our own
// notifications come back, as long as they are open.
TEST_F(BusFixture, ShowsThroughTheServiceAndReportsOnlyItsOwnButtons)
{
    QtDesktopNotifier notifier;
    QSignalSpy pressed(&notifier, &DesktopNotifier::actionInvoked);
    notifier.notify(QStringLiteral("nobody listens"), QString(), {});
    QTest::qWait(200);

    FakeNotificationService service;
    ASSERT_TRUE(serviceBus().registerObject(kPath, &service, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serviceBus().registerService(kService));
    const quint64 handle = notifier.notify(QStringLiteral("收到文件"), QStringLiteral("a.txt"),
        { { QStringLiteral("open"), QStringLiteral("打开") },
            { QStringLiteral("reveal"), QStringLiteral("打开文件夹") } });
    ASSERT_TRUE(waitUntil([&] { return service.calls.size() == 1; }));
    const FakeNotificationService::Call& call = service.calls[0];
    EXPECT_EQ(call.appName, QStringLiteral("Wharfline"));
    EXPECT_EQ(call.summary, QStringLiteral("收到文件"));
    EXPECT_EQ(call.body, QStringLiteral("a.txt"));
    EXPECT_EQ(call.actions,
        (QStringList { QStringLiteral("open"), QStringLiteral("打开"), QStringLiteral("reveal"),
            QStringLiteral("打开文件夹") }));
    EXPECT_TRUE(call.hints.contains(QStringLiteral("desktop-entry")));
    EXPECT_EQ(call.timeout, -1) << "the service's own time";

    // Another program's notification 7, then ours (41).
    emitSignal(QStringLiteral("ActionInvoked"), { uint(7), QStringLiteral("open") });
    emitSignal(QStringLiteral("ActionInvoked"), { uint(41), QStringLiteral("reveal") });
    ASSERT_TRUE(waitUntil([&] { return !pressed.isEmpty(); }));
    QTest::qWait(100);
    ASSERT_EQ(pressed.size(), 1);
    EXPECT_EQ(pressed[0][0].toULongLong(), handle);
    EXPECT_EQ(pressed[0][1].toString(), QStringLiteral("reveal"));

    // Closed: its id may be given to another program's notification.
    emitSignal(QStringLiteral("NotificationClosed"), { uint(41), uint(2) });
    emitSignal(QStringLiteral("ActionInvoked"), { uint(41), QStringLiteral("open") });
    QTest::qWait(300);
    EXPECT_EQ(pressed.size(), 1);
}

#include "qtdesktopnotifier_test.moc"
