/*
 * Runs the client calls of the file service against a fake server on a loopback address, checking
 * what they send and how good answers, bad answers and silence come back. FileCalls holds both
 * ends: the calling node's password manager makes the tokens and the peer's manager checks them. A
 * test first sets the server's handler, then runs the call to its end with runTask, and only then
 * reads the recorded requests or the result. The handler stays in place until it is replaced, so
 * loops whose answers differ set it again for each case.
 */
#include "files/filehttphelper.h"

#include "core/sharepreferenceutils.h"
#include "peers/httpclients.h"
#include "server/nodepwdmgr.h"
#include "tests/files/filestestenv.h"
#include "tests/support/fakehttpserver.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTcpSocket>

namespace {
const QString kStorageKey = QStringLiteral("0123456789abcdef0123456789abcdef");

// ordered_json keeps the keys in the order in which they were parsed, so comparing this list
// checks their order as well as their names.
std::vector<std::string> keysOf(const nlohmann::ordered_json& object)
{
    std::vector<std::string> keys;
    for (const auto& item : object.items())
        keys.push_back(item.key());
    return keys;
}

// This node ("aaaa") calling the file service of the peer "bbbb", whose
// routes are the fake server. Both password managers are real: the peer
// checks each token with its own password, as its routes would.
struct FileCalls : ::testing::Test
{
    // Members are built from top to bottom and destroyed in reverse. The preference files lie in
    // this folder and the managers use the preferences, so the order of declaration must stay.
    QTemporaryDir dir;
    FakeClock clock;
    SharePreferenceUtils ownPrefs { dir.filePath(QStringLiteral("own.json")) };
    SharePreferenceUtils peerPrefs { dir.filePath(QStringLiteral("peer.json")) };
    NodePwdMgr ownPwd { ownPrefs, clock, DataProtectUtils(kStorageKey),
        [] { return QStringLiteral("aaaa"); } };
    NodePwdMgr peerPwd { peerPrefs, clock, DataProtectUtils(kStorageKey),
        [] { return QStringLiteral("bbbb"); } };
    HttpClients clients;
    NodeCallContext ctx { clients, ownPwd, clock };
    FakeHttpServer server { QStringLiteral("127.0.0.14") };
    TransferNode peer;

    FileCalls()
    {
        // Set before updateSyncNodePwd, whose text is encrypted with this same password. The "pb"
        // inside that text must equal the peer's own password, or its token check fails.
        ownPwd.setPwd(QStringLiteral("pa"));
        peerPwd.setPwd(QStringLiteral("pb"));
        // What a connection to the peer would have taught this node.
        ownPwd.updateSyncNodePwd(
            NodePwdMgr::encryptText(QStringLiteral("pa"), QStringLiteral(R"({"bbbb":"pb"})")));
        peer.nodeUuid = QStringLiteral("bbbb");
        peer.nodeAddress = server.url();
    }

    bool peerAcceptsToken(const nlohmann::ordered_json& token) const
    {
        return peerPwd.checkReqApiAuth(token).isSuccess();
    }

    // A peer address where nothing listens.
    static QString closedAddress()
    {
        // The server is destroyed on return and stops listening, so a connection to the address it
        // had is refused. The url is copied out before that happens.
        FakeHttpServer closed(QStringLiteral("127.0.0.15"));
        return closed.url();
    }

    void answer(const QByteArray& body) { server.setHandler(FakeHttpServer::answer(200, "OK", body)); }
};
}

TEST_F(FileCalls, JsonCallsPostTheirBodyToTheirRoute)
{
    struct Case
    {
        const char* name;
        // Held back in a lambda so that the number of requests can be read just before the call
        // runs.
        std::function<void()> call;
        const char* path;
        std::vector<std::string> keys;
        const char* newName; // the name key's value; "" where the body has none
    };
    const FileUri uri(QStringLiteral("sd:/相册/a b.jpg"));
    const QString target = dir.filePath(QStringLiteral("out.bin"));
    const Case cases[] = {
        { "getFileList", [&] { runTask(HttpHelper::getFileList(ctx, peer, uri)); }, "/filemgr/getFileList",
            { "uri", "apiAuth" }, "" },
        { "newFolder", [&] { runTask(HttpHelper::newFolder(ctx, peer, uri, QStringLiteral("新建"))); },
            "/filemgr/newFolder", { "uri", "folderName", "apiAuth" }, "新建" },
        { "renameFolder", [&] { runTask(HttpHelper::renameFolder(ctx, peer, uri, QStringLiteral("b.jpg"))); },
            "/filemgr/renameFolder", { "uri", "folderName", "apiAuth" }, "b.jpg" },
        { "renameFile", [&] { runTask(HttpHelper::renameFile(ctx, peer, uri, QStringLiteral("c.jpg"))); },
            "/filemgr/renameFile", { "uri", "fileName", "apiAuth" }, "c.jpg" },
        { "deleteFileUri", [&] { runTask(HttpHelper::deleteFileUri(ctx, peer, uri)); },
            "/filemgr/deleteFileUri", { "uri", "apiAuth" }, "" },
        { "downloadUri", [&] { runTask(HttpHelper::downloadUri(ctx, peer, uri, target)); },
            "/filemgr/downloadFile", { "uri", "apiAuth" }, "" },
        { "downloadUriThumb", [&] { runTask(HttpHelper::downloadUriThumb(ctx, peer, uri, target)); },
            "/filemgr/getFileThumb", { "uri", "apiAuth" }, "" },
    };
    // One answer does for all the calls, because their results are dropped and only the requests
    // are looked at. The downloads simply get this JSON as their file.
    answer(R"({"code":200,"message":"","data":""})");
    for (const Case& c : cases) {
        const qsizetype before = server.requests.size();
        c.call();
        // The server's list grows through the whole loop. Exactly one more entry shows that the
        // call sent a single request, and that last() belongs to this case.
        ASSERT_EQ(server.requests.size(), before + 1) << c.name;
        const FakeHttpServer::Request& request = server.requests.last();
        EXPECT_EQ(request.method, "POST") << c.name;
        EXPECT_EQ(request.path, c.path) << c.name;
        EXPECT_TRUE(request.header("Content-Type").value_or("").startsWith("application/json")) << c.name;
        // With exceptions switched off, a broken body parses to a discarded value, which the
        // is_object() check then reports as a failure under the case's name.
        const auto body = nlohmann::ordered_json::parse(request.body.toStdString(), nullptr, false);
        ASSERT_TRUE(body.is_object()) << c.name;
        EXPECT_EQ(keysOf(body), c.keys) << c.name;
        EXPECT_EQ(body.value("uri", ""), "sd:/相册/a b.jpg") << c.name;
        // With three keys the middle one carries the name, folderName or fileName depending on the
        // call. With two keys there is no name, and the empty string has to match newName.
        EXPECT_EQ(c.keys.size() == 3 ? body.value(c.keys[1], "") : std::string(), c.newName) << c.name;
        EXPECT_TRUE(peerAcceptsToken(body["apiAuth"])) << c.name << ": " << body["apiAuth"].dump();
    }
}

TEST_F(FileCalls, UploadSendsTokenFolderAndFileInOrder)
{
    // A Windows-style separator counts as one too.
    const QString filePath = dir.filePath(QStringLiteral("from\\图 1.jpg"));
    // 256 * 1024 + 5 gives 262149 bytes, so a sender working in power-of-two blocks ends with a
    // short one. The pattern below repeats after 251 bytes, which divides no such block size, so a
    // lost or swapped block shows up in the comparison.
    QByteArray content(256 * 1024 + 5, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(i * 13 % 251);
    writeFile(filePath, content);
    answer(R"({"code":200,"message":"","data":""})");
    QList<std::pair<qint64, qint64>> progress;
    const HttpResult<QString> result = runTask(HttpHelper::uploadFileToUri(
        ctx, peer, FileUri(QStringLiteral("sd:/相册")), filePath, [&](qint64 sent, qint64 total) {
            progress.append({ sent, total });
        }));
    EXPECT_TRUE(result.isSuccessful()) << result.message.toStdString();
    EXPECT_EQ(result.data, QString());

    ASSERT_EQ(server.requests.size(), 1);
    const FakeHttpServer::Request& request = server.requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/filemgr/uploadFile");
    const QList<FakeHttpServer::FormPart> parts = FakeHttpServer::formParts(request);
    // The file's hash goes ahead of it, where older receivers skip it.
    ASSERT_EQ(parts.size(), 4);
    // The parts are checked by position, as the order matters: a receiver reading the stream meets
    // the token and the folder before the first byte of the file.
    EXPECT_EQ(parts[0].name, "apiAuth");
    EXPECT_TRUE(peerAcceptsToken(nlohmann::ordered_json::parse(parts[0].body.toStdString(), nullptr, false)))
        << parts[0].body.toStdString();
    EXPECT_EQ(parts[1].name, "dirUri");
    EXPECT_EQ(QString::fromUtf8(parts[1].body), QStringLiteral("sd:/相册"));
    EXPECT_EQ(parts[2].name, "sha256");
    EXPECT_EQ(parts[2].body, QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(parts[3].name, "file");
    EXPECT_TRUE(parts[3].headers.contains("filename=\"图 1.jpg\"")) << parts[3].headers.toStdString();
    // Compared inside EXPECT_TRUE so that a mismatch prints the two sizes and not a quarter of a
    // megabyte of bytes.
    EXPECT_TRUE(parts[3].body == content) << parts[3].body.size() << " bytes of " << content.size();
    ASSERT_FALSE(progress.isEmpty());
    // At least the file's size and not exactly that, which leaves room for counts that include the
    // rest of the form. The last report must still reach its own total.
    EXPECT_GE(progress.last().first, content.size());
    EXPECT_EQ(progress.last().first, progress.last().second);
}

TEST_F(FileCalls, FileListAnswers)
{
    const FileItem folder { FileUri(QStringLiteral("sd:/a")), true, 0, 0 };
    // The time needs more than 32 bits and ends in odd milliseconds, so narrowing it or rounding
    // it to seconds would be noticed.
    const FileItem file { FileUri(QStringLiteral("sd:/b.txt")), false, 12, 1'700'000'000'123 };
    // The inner braces become a JSON array, since their elements are objects; the outer ones
    // become an object, because each element is a pair that starts with a string.
    const nlohmann::ordered_json list { { "code", 200 }, { "message", "" },
        { "data", { folder.toJson(), file.toJson() } } };
    struct Case
    {
        const char* name;
        QByteArray body; // empty: nothing listens
        std::optional<QList<FileItem>> items;
        const char* message;
        bool noAnswer = false; // the peer is offline
    };
    // Code 200 without data counts as an empty list, but data without a code is a failure. A
    // garbled body still proves that the peer is there, so only the refused connection sets
    // noAnswer.
    const Case cases[] = {
        { "list", QByteArray::fromStdString(list.dump()), QList<FileItem> { folder, file }, nullptr },
        { "no data", R"({"code":200,"message":""})", QList<FileItem> {}, nullptr },
        { "not JSON", "<html>", std::nullopt, "发送失败" },
        { "no code", R"({"message":"","data":[]})", std::nullopt, "获取失败" },
        { "refused", QByteArray(), std::nullopt, "未知错误", true },
    };
    for (const Case& c : cases) {
        // A copy, so that the closed address of one case does not carry over to the next.
        TransferNode target = peer;
        if (c.body.isEmpty())
            target.nodeAddress = closedAddress();
        answer(c.body);
        const HttpHelper::FileListing listing
            = runTask(HttpHelper::getFileListing(ctx, target, FileUri(QStringLiteral("sd:/"))));
        EXPECT_EQ(listing.noAnswer, c.noAnswer) << c.name;
        const ComExeResult<QList<FileItem>>& result = listing.result;
        if (c.items) {
            ASSERT_TRUE(result.isSuccess()) << c.name << ": " << result.errorValue().message.toStdString();
            EXPECT_EQ(result.data(), c.items) << c.name;
        } else {
            ASSERT_FALSE(result.isSuccess()) << c.name;
            EXPECT_EQ(result.errorValue().code, -1) << c.name;
            EXPECT_EQ(result.errorValue().message, QString::fromUtf8(c.message)) << c.name;
        }
    }
}

TEST_F(FileCalls, FolderCallFailuresKeepThePeersWords)
{
    struct Case
    {
        const char* name;
        QByteArray body; // empty: nothing listens
        qint64 code;
        const char* codeText;
        const char* message;
    };
    // The code is -1 in both rows. What tells them apart is codeText, which holds "-1" when the
    // peer sent that code and stays empty when no answer came.
    const Case cases[] = {
        { "peer refuses", R"({"code":-1,"message":"参数错误","data":null})", -1, "-1", "参数错误" },
        { "refused", QByteArray(), -1, "", "未知错误" },
    };
    for (const Case& c : cases) {
        TransferNode target = peer;
        if (c.body.isEmpty())
            target.nodeAddress = closedAddress();
        answer(c.body);
        const HttpResult<QString> result = runTask(
            HttpHelper::newFolder(ctx, target, FileUri(QStringLiteral("sd:/")), QStringLiteral("x")));
        EXPECT_EQ(result.code, c.code) << c.name;
        EXPECT_EQ(result.codeText, QString::fromUtf8(c.codeText)) << c.name;
        EXPECT_EQ(result.message, QString::fromUtf8(c.message)) << c.name;
    }
}

TEST_F(FileCalls, ListingTellsSilenceFromAnAnswer)
{
    // A status of 500 is a failure but still an answer. In the second case the socket is dropped
    // after the request has arrived, without a byte sent back, and that counts as silence just
    // like a refused connection.
    const struct
    {
        const char* name;
        FakeHttpServer::Handler handler;
        bool noAnswer;
    } cases[] = {
        { "status 500", FakeHttpServer::answer(500, "Internal Server Error", "oops"), false },
        { "closed without a word", [](const FakeHttpServer::Request&, QTcpSocket& socket) { socket.abort(); },
            true },
    };
    for (const auto& c : cases) {
        server.setHandler(c.handler);
        const HttpHelper::FileListing listing
            = runTask(HttpHelper::getFileListing(ctx, peer, FileUri(QStringLiteral("sd:/"))));
        EXPECT_FALSE(listing.result.isSuccess()) << c.name;
        EXPECT_EQ(listing.noAnswer, c.noAnswer) << c.name;
    }
}

TEST_F(FileCalls, RenameFileTellsAnOlderPeerApart)
{
    // A refusal travels with HTTP status 200 and its own code, here -1. A peer without the route
    // answers 404, which becomes the result's code, with the reason phrase as the message and not
    // the text of the body.
    const struct
    {
        const char* name;
        int status;
        QByteArray body;
        qint64 code;
        const char* message;
    } cases[] = {
        { "renamed", 200, R"({"code":200,"message":"","data":""})", 200, "" },
        { "peer refuses", 200, R"({"code":-1,"message":"重命名失败","data":""})", -1, "重命名失败" },
        { "route missing", 404, "Page not found", 404, "Not Found" },
    };
    for (const auto& c : cases) {
        server.setHandler(FakeHttpServer::answer(c.status, c.status == 404 ? "Not Found" : "OK", c.body));
        const HttpResult<QString> result = runTask(
            HttpHelper::renameFile(ctx, peer, FileUri(QStringLiteral("sd:/a.txt")), QStringLiteral("b.txt")));
        EXPECT_EQ(result.code, c.code) << c.name;
        EXPECT_EQ(result.message, QString::fromUtf8(c.message)) << c.name;
    }
}

TEST_F(FileCalls, DownloadWritesTheBodyOnlyOnSuccess)
{
    struct Case
    {
        const char* name;
        int status;
        const char* oldContent; // null: no file before
        const char* expected; // the target afterwards; null: no file
    };
    const Case cases[] = {
        { "200 into a new file", 200, nullptr, "file body" },
        { "200 replaces", 200, "old", "file body" },
        { "404, no file", 404, nullptr, nullptr },
        { "404 keeps the old file", 404, "old", "old" },
    };
    // The folder "down" does not exist when the first case runs, so that download has to create it
    // as well.
    const QString target = dir.filePath(QStringLiteral("down/b.txt"));
    for (const Case& c : cases) {
        QFile::remove(target);
        if (c.oldContent)
            writeFile(target, c.oldContent);
        // The 404 carries the same body as the 200, so a call that wrote the body without looking
        // at the status would be caught.
        server.setHandler(
            FakeHttpServer::answer(c.status, c.status == 200 ? "OK" : "Not Found", "file body"));
        const HttpResult<QString> result
            = runTask(HttpHelper::downloadUri(ctx, peer, FileUri(QStringLiteral("sd:/b.txt")), target));
        EXPECT_EQ(result.isSuccessful(), c.status == 200) << c.name;
        EXPECT_EQ(QFile::exists(target), c.expected != nullptr) << c.name;
        // A missing file reads as empty here, so it takes the exists() check above to tell no file
        // from an empty one.
        EXPECT_EQ(readFile(target), c.expected ? QByteArray(c.expected) : QByteArray()) << c.name;
    }
}
