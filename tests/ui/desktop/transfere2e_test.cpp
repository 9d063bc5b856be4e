/*
 * Runs whole transfers between the window and two other node processes on loopback, and checks
 * that each ends up as one finished row in the transfer list. First a peer uploads a file here,
 * which gives the list its first row. Then the page is opened, and two downloads and an upload are
 * started through the transfer managers. The same random bytes are used for every file, so
 * contents can be compared on both sides. The order matters: each peer's files are written before
 * its process starts, and both peers must be listed before a manager is asked for.
 */
#include "files/fileitem.h"
#include "files/fileuploaditem.h"
#include "files/fileutils.h"
#include "files/nodequaymovermgr.h"
#include "files/nodequaymovermgrs.h"
#include "files/quaymoveritem.h"
#include "peers/transfernodemgr.h"
#include "ui/desktop/shell/windowcaptionwidget.h"
#include "ui/desktop/transfers/quaymoverlistviewhelper.h"
#include "ui/desktop/transfers/transferlistpage.h"

#include "tests/support/nodeprocess.h"
#include "tests/ui/desktop/dialogprobes.h"
#include "tests/ui/desktop/mainpagefixture.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

namespace {
// An upper limit for waits that depend on another process; a wait ends as soon as its condition
// holds.
constexpr int kNetworkWaitMs = 15000;
// 3,145,728 bytes, a multiple of four as randomBytes needs.
constexpr qint64 kFileSize = 3 * 1024 * 1024;

// Fills whole 32-bit words, 786,432 of them for kFileSize, so the size must be a multiple of four
// for every byte to be set. The fixed seed gives the same bytes in each run, so a failure can be
// repeated.
QByteArray randomBytes(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// Returns void so that it can assert; callers wrap it, because a failed assertion ends only this
// function. The file is closed on return, so a peer started afterwards finds all of it.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Gives a marker instead of nothing when the file cannot be opened, so a missing file is not taken
// for an empty one.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The window of this process and two headless peers on loopback that
// connect to it: one sends a file here, the other only serves.
struct TransferE2e : MainWindowFixture
{
    QTemporaryDir senderDir;
    QTemporaryDir serverDir;
    const QString senderIp = QStringLiteral("127.0.0.94");
    const QString serverIp = QStringLiteral("127.0.0.93");
    std::unique_ptr<NodeProcess> sender;
    std::unique_ptr<NodeProcess> server;
    const QByteArray bytes = randomBytes(kFileSize);

    void TearDown() override
    {
        // The window goes while both peers still run, and the base class cleans up last.
        window.reset();
        sender.reset();
        server.reset();
        MainWindowFixture::TearDown();
    }

    QString ownAddress()
    {
        return app->selfNode().getSelfNode()->nodeAddress.remove(QStringLiteral("http://"));
    }

    // Null until the peer is listed, so it may be dereferenced only after a wait for it. The
    // leading :: picks the free function, which this method's own name would otherwise hide.
    std::shared_ptr<TransferNode> listedPeer(const QString& ip)
    {
        const auto wrap = ::listedPeer(app->nodeMgr(), ip);
        return wrap ? wrap->transferNode : nullptr;
    }

    QAbstractButton* transferButton()
    {
        return page->caption().findChild<QAbstractButton*>(QStringLiteral("captionTransfers"));
    }
};
}

TEST_F(TransferE2e, DownloadsAndReceivedFilesOfEveryPeerFinishInTheList)
{
    // The sender connects and puts a file here, as a user of it would.
    const QString sent = senderDir.path() + QStringLiteral("/outbox/sent.bin");
    ASSERT_NO_FATAL_FAILURE(writeBytes(sent, bytes));
    // Not sent by the peer but offered by it: a file under its "file" folder is what the download
    // below names as "sddefault:/from-sender.bin".
    ASSERT_NO_FATAL_FAILURE(writeBytes(senderDir.path() + QStringLiteral("/file/from-sender.bin"), bytes));
    sender = std::make_unique<NodeProcess>(senderDir.path(),
        QStringList { QStringLiteral("--interfaces"), QStringLiteral("lo=") + senderIp,
            QStringLiteral("--connect"), ownAddress(), QStringLiteral("--upload"),
            sent + QStringLiteral("=sddefault:") });
    ASSERT_TRUE(
        sender->waitForOutput(QStringLiteral("upload ") + sent + QStringLiteral(": done"), kNetworkWaitMs))
        << sender->output().toStdString();

    QAbstractButton* button = transferButton();
    ASSERT_NE(button, nullptr);
    // The sender reports the upload from its side; the window's own count may follow a moment
    // later.
    ASSERT_TRUE(waitUntil([&] { return button->text() == QStringLiteral("传输列表(1)"); }));
    auto* helper = page->findChild<QuaymoverListViewHelper*>();
    ASSERT_NE(helper, nullptr);
    // Stays true until the page is opened, and turns true again when the transfers below are
    // added.
    EXPECT_TRUE(helper->hasNewItems());

    ASSERT_NO_FATAL_FAILURE(writeBytes(serverDir.path() + QStringLiteral("/file/from-server.bin"), bytes));
    server = std::make_unique<NodeProcess>(serverDir.path(),
        QStringList { QStringLiteral("--interfaces"), QStringLiteral("lo=") + serverIp,
            QStringLiteral("--connect"), ownAddress() });
    ASSERT_TRUE(server->waitForOutput(QStringLiteral("连接成功"), kNetworkWaitMs))
        << server->output().toStdString();
    // The server's message tells only that its side is connected. The managers below need both
    // peers in this window's list.
    ASSERT_TRUE(waitUntil([&] { return listedPeer(serverIp) && listedPeer(senderIp); }, kNetworkWaitMs));

    // The list is opened through the title bar and stays open meanwhile.
    button->click();
    TransferListPage* list = helper->openPage();
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(helper->hasNewItems());
    ASSERT_EQ(list->model().rowCount(), 1);

    // Downloads from both peers and an upload to one, through the managers
    // the explorers use. The window's clock is a fake: moved on, so the
    // downloads are newer than the received file.
    clock.advance(1000);
    NodeQuaymoverMgrs& mgrs = app->transferMgrs();
    mgrs.getTransferMgr(*listedPeer(serverIp))
        .downloadFiles({ FileItem { FileUri(QStringLiteral("sddefault:/from-server.bin")) } });
    mgrs.getTransferMgr(*listedPeer(senderIp))
        .downloadFiles({ FileItem { FileUri(QStringLiteral("sddefault:/from-sender.bin")) } });
    // Lies in this window's own directory, not in a peer's.
    const QString outgoing = dir.path() + QStringLiteral("/outgoing.bin");
    ASSERT_NO_FATAL_FAILURE(writeBytes(outgoing, bytes));
    // Kept so that the state of the item itself can be checked at the end, apart from its row.
    const auto uploads = mgrs.getTransferMgr(*listedPeer(serverIp))
                             .getAndUploadFiles({ outgoing }, QStringLiteral("sddefault:"));
    EXPECT_TRUE(helper->hasNewItems()) << "two downloads and an upload listed";

    // Counts only rows of the finished kind, since the list has other kinds too. It reads the
    // model anew on each call, so it can be polled.
    const auto finishedNames = [&] {
        QStringList names;
        for (int row = 0; row < list->model().rowCount(); ++row) {
            const QModelIndex index = list->model().index(row);
            if (TransferListModel::RowKind(index.data(TransferListModel::KindRole).toInt())
                == TransferListModel::RowKind::Finished)
                names.append(index.data().toString());
        }
        return names;
    };
    // Shown by the page's own refresh, newest first; the upload is a row of
    // its own.
    ASSERT_TRUE(waitUntil([&] { return finishedNames().size() == 4; }, kNetworkWaitMs))
        << finishedNames().join(QLatin1Char(',')).toStdString();
    // The received file is the oldest, as the clock was moved on before the others were started.
    // Those three may finish in any order, so only their presence is checked.
    EXPECT_EQ(finishedNames().last(), QStringLiteral("sent.bin"));
    for (const char* name : { "from-server.bin", "from-sender.bin", "outgoing.bin" })
        EXPECT_TRUE(finishedNames().contains(QString::fromLatin1(name))) << name;
    const QString size = FileUtils::getPrintFormat(kFileSize);
    // All four rows are finished by now. Each must lead to a file with the full content, whether
    // it was received, downloaded or sent from here.
    for (int row = 0; row < 4; ++row) {
        const QModelIndex index = list->model().index(row);
        EXPECT_TRUE(index.data(TransferListModel::DetailRole).toString().startsWith(size))
            << index.data(TransferListModel::DetailRole).toString().toStdString();
        EXPECT_EQ(readBytes(index.data(TransferListModel::PathRole).toString()), bytes);
    }
    EXPECT_EQ(button->text(), QStringLiteral("传输列表(4)"));

    // The upload arrived at the peer, and the peer's copy adds no row here.
    ASSERT_TRUE(server->waitForOutput(QStringLiteral("received: "), kNetworkWaitMs))
        << server->output().toStdString();
    // One path was given, so there is one item.
    EXPECT_EQ(uploads[0]->state(), QuaymoverState::QS_UPLOADED);
    // The peer prints the path it saved to. It runs on the same machine, so the file can be read
    // directly.
    EXPECT_EQ(readBytes(server->lastValue(QStringLiteral("received"))), bytes);
    // Counted again after the arrival, when a row added for the peer's copy would show.
    EXPECT_EQ(list->model().rowCount(), 4);
}
