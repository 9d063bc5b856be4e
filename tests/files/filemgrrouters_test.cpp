/*
 * Drives the /filemgr routes over real sockets against a node running inside the test process,
 * then checks both the answer and what is left on disk. Each test builds its own
 * FileRoutesFixture, so tests share no files, tokens or port. Answers are read either as a raw
 * status and body or through envelopeOf, and the folder tree is compared with a listing taken
 * beforehand. The upload tests also send half a request by hand, which lets them look at the
 * server while a file is still arriving. Two parameterised suites run tables of hostile uris and
 * names through the same routes.
 */
#include "files/nodequaymovermgr.h"
#include "files/quaymoverrecvitem.h"
#include "tests/files/fileroutesfixture.h"

#include <QDir>
#include <QFile>
#include <QImage>

namespace {
using Json = nlohmann::ordered_json;

// The smallest body the file routes take. The token is added when the body is built, so a test
// that needs another one overwrites apiAuth afterwards.
Json uriBody(const FileRoutesFixture& f, const FileUri& uri)
{
    return Json { { "uri", uri.uri().toStdString() }, { "apiAuth", f.token() } };
}

// The default key suits newFolder and renameFolder, while renameFile reads "fileName". Passing the
// wrong key is a parameter error, which the "folder name key" row below relies on.
Json nameBody(
    const FileRoutesFixture& f, const FileUri& uri, const QString& name, const char* key = "folderName")
{
    Json body = uriBody(f, uri);
    body[key] = name.toStdString();
    return body;
}

// Every entry of a folder, hidden ones included.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Unnamed or named upload files this process still holds open.
bool holdsTemporaryFileIn(const QString& folder)
{
    // This works because the server shares the test's process, and it needs Linux's /proc. Each
    // entry is a link to an open file, and an unlinked or unnamed one has a target ending in
    // "(deleted)". Sockets and pipes are listed too, but their targets do not start with the
    // folder. The match is by prefix, so files in subfolders count as well.
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files)) {
        const QString target = fd.symLinkTarget();
        if (target.startsWith(folder) && (target.endsWith(QStringLiteral("(deleted)")) || target.endsWith(".part")))
            return true;
    }
    return false;
}

// An upload request and the envelope it is answered with.
struct UploadCase
{
    const char* label;
    QList<FormPart> parts;
    int code;
    const char* message;
};

// Empty on purpose: the node is a local of the test body, so each table row starts from a fresh
// tree.
class HostileUrisOverTheWire : public ::testing::TestWithParam<HostileUri>
{
};

class HostileNamesOverTheWire : public ::testing::TestWithParam<HostileName>
{
};
}

TEST_P(HostileUrisOverTheWire, NoRouteReachesOutsideTheSpace)
{
    FileRoutesFixture f;
    const HostileUri& c = GetParam();
    const FileUri target = f.fx.uri(c.pathPart);

    // The requests run one after another on one tree, so where a uri is not refused, later routes
    // see what earlier ones changed.
    const auto list = f.post("getFileList", uriBody(f, target));
    const auto download = f.post("downloadFile", uriBody(f, target));
    const auto thumb = f.post("getFileThumb", uriBody(f, target));
    const auto made = f.post("newFolder", nameBody(f, target, QStringLiteral("made")));
    const auto renamed = f.post("renameFolder", nameBody(f, target, QStringLiteral("renamed")));
    const auto renamedFile
        = f.post("renameFile", nameBody(f, target, QStringLiteral("renamed.txt"), "fileName"));
    const auto deleted = f.post("deleteFileUri", uriBody(f, target));
    const auto uploaded = f.upload(f.uploadParts(target.uri(), "up.txt", "uploaded"));

    for (const auto* answer :
        { &list, &download, &thumb, &made, &renamed, &renamedFile, &deleted, &uploaded }) {
        // The loop dereferences each answer, so a request left without an answer has to end the
        // test here.
        ASSERT_TRUE(answer->has_value());
        EXPECT_FALSE((*answer)->body.contains("secret"));
    }
    // Some rows are refused on certain platforms alone. The others still have to pass the checks
    // on leaked content above and on the outside tree below.
    if (isRefusedHere(c.refused)) {
        // Any failure will do for the list: envelopeOf gives null for an answer that is no
        // envelope, and null also differs from 200. The -1 checks below are stricter, since null
        // fails them.
        EXPECT_NE(envelopeOf(list)["code"], 200);
        EXPECT_EQ(download->status, 400);
        EXPECT_EQ(envelopeOf(thumb)["code"], -1);
        for (const auto* answer : { &made, &renamed, &renamedFile, &deleted })
            EXPECT_EQ(envelopeOf(*answer)["code"], -1);
        EXPECT_EQ(envelopeOf(uploaded)["message"], "目录不存在");
    }
    EXPECT_EQ(f.fx.everythingOutside(), f.fx.outsideBefore);
}

// The label becomes part of the test's name, so it must be unique in the table and hold nothing
// but letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, HostileUrisOverTheWire, ::testing::ValuesIn(kHostileUris),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_P(HostileNamesOverTheWire, NamesStayOneComponentInsideTheFolder)
{
    FileRoutesFixture f;
    const HostileName& c = GetParam();
    const QString inside = f.fx.space + QStringLiteral("/inside");
    // Taken after the fixture has built its tree and before the first request, so later
    // differences come from the routes.
    const QStringList before = snapshot(f.fx.space);

    // All three naming routes must refuse the name, even one an upload would accept after cutting
    // it down.
    EXPECT_EQ(envelopeOf(f.post("newFolder", nameBody(f, f.fx.uri(QStringLiteral("/inside")), c.name)))["code"], -1);
    EXPECT_EQ(
        envelopeOf(f.post("renameFolder", nameBody(f, f.fx.uri(QStringLiteral("/inside/victim")), c.name)))["code"],
        -1);
    EXPECT_EQ(envelopeOf(f.post("renameFile",
                  nameBody(f, f.fx.uri(QStringLiteral("/inside.txt")), c.name, "fileName")))["code"],
        -1);
    // Has to come before the upload, which may rightly add a file for names that have an
    // uploadedAs.
    EXPECT_EQ(snapshot(f.fx.space), before);

    // A header cannot carry a NUL byte; that name is covered by the calls above.
    if (!c.name.contains(QChar(0))) {
        const auto answer = f.upload(f.uploadParts(f.fx.sd + QStringLiteral(":/inside"), c.name.toUtf8(), "content"));
        // A null uploadedAs means the upload is refused too. Otherwise it holds the single
        // component the name is reduced to, much as "C:\temp\report.txt" is stored as "report.txt"
        // in a later test.
        if (c.uploadedAs) {
            EXPECT_EQ(envelopeOf(answer)["code"], 200);
            EXPECT_EQ(readFile(inside + QLatin1Char('/') + QString::fromUtf8(c.uploadedAs)), "content");
        } else {
            EXPECT_EQ(envelopeOf(answer)["code"], -1);
            EXPECT_EQ(envelopeOf(answer)["message"], "内部错误");
            EXPECT_EQ(snapshot(f.fx.space), before);
        }
    }
    EXPECT_EQ(f.fx.everythingOutside(), f.fx.outsideBefore);
}

INSTANTIATE_TEST_SUITE_P(Table, HostileNamesOverTheWire, ::testing::ValuesIn(hostileNamesHere()),
    [](const auto& info) { return std::string(info.param.label); });

TEST(FileRoutes, FailuresAnswerAsPeersExpect)
{
    FileRoutesFixture f;
    const FileUri file = f.fx.uri(QStringLiteral("/inside.txt"));
    const Json wrong { { "uri", file.uri().toStdString() }, { "apiAuth", FileRoutesFixture::wrongToken() } };
    // The part before the colon names the space. "nospace" matches none, standing in for a space
    // that has been removed.
    const Json gone { { "uri", "nospace:/inside.txt" }, { "apiAuth", f.token() } };
    // Without a colon the uri names no space at all. The download route tells the two apart: 404
    // here, 400 for the removed space.
    const Json noColon { { "uri", "inside.txt" }, { "apiAuth", f.token() } };
    const Json noUri { { "apiAuth", f.token() } };
    writeFile(f.fx.space + QStringLiteral("/notes.txt"), "text");
    // The suffix says image but the content cannot be decoded, which gives another message than
    // notes.txt, whose suffix is no image's.
    writeFile(f.fx.space + QStringLiteral("/broken.png"), "not an image");

    struct Case
    {
        const char* label;
        const char* route;
        QByteArray body;
        int status;
        QByteArray text; // plain answer; empty for an envelope
        // Zero means the envelope is not checked, as in the two 500 rows, where the status alone
        // counts.
        int code = 0;
        const char* message = "";
    };
    auto dump = [](const Json& json) { return QByteArray::fromStdString(json.dump()); };
    // "[1,2]" is valid JSON but no object, and "nope" is not JSON; both must end in a 500. The
    // "new folder wrong password" body also lacks folderName, and the answer expected is the
    // parameter error, not 10000.
    const Case cases[] = {
        { "list wrong password", "getFileList", dump(wrong), 200, {}, 10000, "密码错误" },
        { "list no uri", "getFileList", dump(noUri), 200, {}, -1, "参数错误" },
        { "list not json", "getFileList", "[1,2]", 500, {} },
        { "download wrong password", "downloadFile", dump(wrong), 403, "Forbidden" },
        { "download uri without colon", "downloadFile", dump(noColon), 404, "Not Found" },
        { "download removed space", "downloadFile", dump(gone), 400, "Bad Request" },
        { "download no uri", "downloadFile", dump(noUri), 400, "Bad Request" },
        { "download a folder", "downloadFile", dump(uriBody(f, f.fx.uri(QStringLiteral("/inside")))), 404,
          "Not Found" },
        { "download not json", "downloadFile", "nope", 500, {} },
        { "thumb wrong password", "getFileThumb", dump(wrong), 403, "Forbidden" },
        { "thumb not an image", "getFileThumb", dump(uriBody(f, f.fx.uri(QStringLiteral("/notes.txt")))), 200, {}, -1,
          "文件不存在" },
        { "thumb undecodable", "getFileThumb", dump(uriBody(f, f.fx.uri(QStringLiteral("/broken.png")))), 200, {}, -1,
          "参数错误" },
        { "thumb removed space", "getFileThumb", dump(gone), 200, {}, -1, "参数错误" },
        { "new folder wrong password", "newFolder", dump(wrong), 200, {}, -1, "参数错误" },
        { "delete wrong password", "deleteFileUri", dump(wrong), 200, {}, 10000, "密码错误" },
        { "delete in removed space", "deleteFileUri", dump(gone), 200, {}, -1, "参数错误" },
    };
    for (const Case& c : cases) {
        // Names the row in failure messages, as all rows share the same assertions.
        SCOPED_TRACE(c.label);
        const auto answer = f.post(c.route, c.body);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, c.status);
        if (!c.text.isEmpty()) {
            EXPECT_EQ(answer->body, c.text);
        }
        if (c.code != 0) {
            const auto envelope = envelopeOf(answer);
            EXPECT_EQ(envelope["code"], c.code);
            EXPECT_EQ(envelope["message"], c.message);
            EXPECT_EQ(envelope["data"], "");
        }
    }
    // The rejected delete with the wrong password was aimed at this very file.
    EXPECT_TRUE(QFile::exists(f.fx.space + QStringLiteral("/inside.txt")));
}

// Neither rename route replaces what is there; renameFolder still answers
// as it always has, a file's uri included.
TEST(FileRoutes, RenamesAnswerAndNeverReplace)
{
    FileRoutesFixture f;
    writeFile(f.fx.space + QStringLiteral("/inside/a.txt"), "a");
    writeFile(f.fx.space + QStringLiteral("/inside/taken.txt"), "taken");
    // Serves both as a folder to rename and as an occupied target. A plain POSIX rename would
    // silently replace an existing file, so these rows need the routes to check the target first.
    QDir().mkpath(f.fx.space + QStringLiteral("/inside/empty"));
    const FileUri inside = f.fx.uri(QStringLiteral("/inside"));
    Json wrongToken = nameBody(f, inside.child(QStringLiteral("a.txt")), QStringLiteral("w.txt"), "fileName");
    wrongToken["apiAuth"] = FileRoutesFixture::wrongToken();
    // The rows share one tree and run in order. "renamed" has to stay last, because it takes away
    // the a.txt that earlier rows use as their source.
    const struct
    {
        const char* label;
        const char* route;
        Json body;
        int code;
        const char* message;
    } cases[] = {
        { "file onto a file", "renameFile",
            nameBody(f, inside.child(QStringLiteral("a.txt")), QStringLiteral("taken.txt"), "fileName"), -1,
            "重命名失败" },
        { "file onto an empty folder", "renameFile",
            nameBody(f, inside.child(QStringLiteral("a.txt")), QStringLiteral("empty"), "fileName"), -1,
            "重命名失败" },
        { "folder onto a file", "renameFolder",
            nameBody(f, inside.child(QStringLiteral("empty")), QStringLiteral("taken.txt")), -1,
            "重命名失败" },
        { "folder onto a folder", "renameFolder",
            nameBody(f, inside.child(QStringLiteral("empty")), QStringLiteral("victim")), -1, "重命名失败" },
        { "file through renameFolder", "renameFolder",
            nameBody(f, inside.child(QStringLiteral("a.txt")), QStringLiteral("b.txt")), -1, "非目录" },
        { "folder through renameFile", "renameFile",
            nameBody(f, inside.child(QStringLiteral("empty")), QStringLiteral("e2"), "fileName"), -1,
            "非文件" },
        { "bad name", "renameFile",
            nameBody(f, inside.child(QStringLiteral("a.txt")), QStringLiteral("../a.txt"), "fileName"), -1,
            "重命名失败" },
        { "folder name key", "renameFile",
            nameBody(f, inside.child(QStringLiteral("a.txt")), QStringLiteral("b.txt")), -1, "参数错误" },
        { "wrong password", "renameFile", wrongToken, 10000, "密码错误" },
        { "renamed", "renameFile",
            nameBody(f, inside.child(QStringLiteral("a.txt")), QStringLiteral("b.txt"), "fileName"), 200,
            "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto envelope = envelopeOf(f.post(c.route, c.body));
        EXPECT_EQ(envelope["code"], c.code);
        EXPECT_EQ(envelope["message"], c.message);
    }
    // The listing is sorted by name. It shows a.txt gone, b.txt in its place and no trace of the
    // refused names such as e2.
    EXPECT_EQ(entries(f.fx.space + QStringLiteral("/inside")),
        (QStringList { "b.txt", "empty", "taken.txt", "victim" }));
    EXPECT_EQ(readFile(f.fx.space + QStringLiteral("/inside/b.txt")), "a");
    EXPECT_EQ(readFile(f.fx.space + QStringLiteral("/inside/taken.txt")), "taken");
    EXPECT_EQ(f.post("renameFile", QByteArray("[1]"))->status, 500);
}

TEST(FileRoutes, DownloadSendsTheWholeFileWhateverTheRange)
{
    FileRoutesFixture f;
    // 3145745 bytes: the odd 17 keep the length off any round block size, so a short last block is
    // sent too.
    QByteArray content(3 * 1024 * 1024 + 17, '\0');
    // Values repeat every 251 bytes, for example 0, 7, 14 and, at index 36, 252 % 251 = 1. As 251
    // does not divide a power of two, a 64 KiB block sent twice or out of place would not match.
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(i * 7 % 251);
    writeFile(f.fx.space + QStringLiteral("/big.bin"), content);
    const QByteArray body = QByteArray::fromStdString(uriBody(f, f.fx.uri(QStringLiteral("/big.bin"))).dump());

    // Sent by hand because post() has no way to add a Range header. The range asks for 11 bytes,
    // yet the answer must be a 200 with the full length, not a 206.
    auto client = f.connect();
    client->send(RawHttpClient::request("POST", "/filemgr/downloadFile",
                                        { "Content-Type: application/json", "Range: bytes=10-20" }, body));
    const auto answer = client->readResponse(10000);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->header("accept-ranges"), "bytes");
    EXPECT_EQ(answer->header("content-length"), QByteArray::number(content.size()));
    EXPECT_TRUE(answer->header("content-type").isEmpty());
    EXPECT_TRUE(answer->body == content);

    // A reader that goes away mid-body does not stop the node serving.
    auto quitter = f.connect();
    quitter->send(RawHttpClient::request("POST", "/filemgr/downloadFile", { "Content-Type: application/json" }, body));
    // Waits until the answer is under way, so the abort interrupts a download that has really
    // begun.
    ASSERT_TRUE(waitUntil([&] { return quitter->socket().bytesAvailable() > 1024; }));
    quitter->socket().abort();
    // A complete answer on a new connection shows that the aborted one left the server working.
    const auto again = f.post("downloadFile", body);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->body == content);
}

TEST(FileRoutes, ListingAndFolderOperations)
{
    FileRoutesFixture f;
    const FileUri inside = f.fx.uri(QStringLiteral("/inside"));
    // The steps build on each other: "made" becomes "renamed", which is then listed and deleted.
    EXPECT_EQ(envelopeOf(f.post("newFolder", nameBody(f, inside, QStringLiteral("made"))))["code"], 200);
    EXPECT_EQ(envelopeOf(f.post("renameFolder", nameBody(f, inside.child(QStringLiteral("made")),
                                                         QStringLiteral("renamed"))))["code"],
              200);
    const auto listed = envelopeOf(f.post("getFileList", uriBody(f, inside)));
    ASSERT_EQ(listed["code"], 200);
    EXPECT_EQ(listed["message"], "");
    QStringList uris;
    for (const auto& item : listed["data"])
        uris.append(QString::fromStdString(item["uri"].get<std::string>()));
    // Sorted here because the test does not depend on the order in which the route lists entries.
    uris.sort();
    EXPECT_EQ(uris, (QStringList { f.fx.sd + ":/inside/renamed", f.fx.sd + ":/inside/victim" }));
    EXPECT_EQ(envelopeOf(f.post("deleteFileUri", uriBody(f, inside.child(QStringLiteral("renamed")))))["code"], 200);
    EXPECT_FALSE(QFileInfo::exists(f.fx.space + QStringLiteral("/inside/renamed")));

    // 160x120 comes back as 80x60: both sides are halved and the 4:3 shape is kept.
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(f.fx.space + QStringLiteral("/pic.jpg")));
    const auto thumb = f.post("getFileThumb", uriBody(f, f.fx.uri(QStringLiteral("/pic.jpg"))));
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->status, 200);
    EXPECT_EQ(thumb->header("content-length"), QByteArray::number(thumb->body.size()));
    EXPECT_EQ(QImage::fromData(thumb->body).size(), QSize(80, 60));
}

TEST(FileRoutes, UploadReplacesTheFileAndIsListedAsReceived)
{
    FileRoutesFixture f;
    const QString target = f.fx.space + QStringLiteral("/inside/report.txt");
    writeFile(target, "old");
    // The client sends a whole Windows path. Only its last component is used, so the upload lands
    // on the existing report.txt.
    const auto answer = f.upload(f.uploadParts(f.fx.sd + QStringLiteral(":/inside"), "C:\\temp\\report.txt", "new"));
    // Comparing the whole object also catches extra keys, which checks on single fields would
    // miss.
    EXPECT_EQ(envelopeOf(answer), (nlohmann::json { { "code", 200 }, { "message", "" }, { "data", "" } }));
    EXPECT_EQ(readFile(target), "new");
    // Exactly two names: no temporary file and no second copy stay beside the replaced one.
    EXPECT_EQ(entries(f.fx.space + QStringLiteral("/inside")), (QStringList { "report.txt", "victim" }));

    const auto received = f.transfers.getAllTransferItems(true);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0]->state(), QuaymoverState::QS_RECVED);
    EXPECT_EQ(received[0]->localPath(), target);
    EXPECT_EQ(received[0]->progressPercent(), 100);
    // Compares addresses, so the item must belong to this node's own manager object and not to an
    // equal one.
    EXPECT_EQ(&received[0]->owner(), &f.transfers.getMyNodeTransferMgr());
}

TEST(FileRoutes, UploadRefusalsStoreNothing)
{
    FileRoutesFixture f;
    const QString dirUri = f.fx.sd + QStringLiteral(":/inside");
    QList<FormPart> fileFirst = f.uploadParts(dirUri, "x.txt", "x");
    // uploadParts gives apiAuth, dirUri, file; the move makes it file, apiAuth, dirUri. The server
    // then meets the file before it can check the token, and must refuse.
    fileFirst.move(2, 0);
    QList<FormPart> noAuth = f.uploadParts(dirUri, "x.txt", "x");
    noAuth.removeFirst();
    QList<FormPart> wrongAuth = f.uploadParts(dirUri, "x.txt", "x");
    wrongAuth[0].content = QByteArray::fromStdString(FileRoutesFixture::wrongToken().dump());
    QList<FormPart> noFile = f.uploadParts(dirUri, "x.txt", "x");
    noFile.removeLast();
    QList<FormPart> noDir = f.uploadParts(dirUri, "x.txt", "x");
    // Index 1 is dirUri, which leaves the token directly followed by the file.
    noDir.removeAt(1);

    // "no file part" is the odd one out: it is answered with 200 although nothing is stored, so it
    // belongs with the refusals for its effect on disk.
    const UploadCase cases[] = {
        { "file before apiAuth", fileFirst, -1, "参数错误" },
        { "no apiAuth", noAuth, -1, "参数错误" },
        { "wrong password", wrongAuth, 10000, "密码错误" },
        { "no dirUri", noDir, -1, "目录不存在" },
        { "missing folder", f.uploadParts(dirUri + QStringLiteral("/nothing"), "x.txt", "x"), -1,
            "目录不存在" },
        { "no file part", noFile, 200, "" },
    };
    const QStringList before = snapshot(f.fx.space);
    for (const UploadCase& c : cases) {
        SCOPED_TRACE(c.label);
        const auto envelope = envelopeOf(f.upload(c.parts));
        EXPECT_EQ(envelope["code"], c.code);
        EXPECT_EQ(envelope["message"], c.message);
        // Checked after each row, so a stray file is reported under the row that left it.
        EXPECT_EQ(snapshot(f.fx.space), before);
    }
    EXPECT_TRUE(f.transfers.getAllTransferItems().isEmpty());

    // A body that is not multipart gets a 200 with plain text, not an envelope, so the body is
    // compared directly.
    const auto plain = f.post("uploadFile", QByteArray("{}"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->status, 200);
    EXPECT_EQ(plain->body, "Not a multipart request");
    // Just the closing delimiter, so a multipart body with no parts. It succeeds like an upload
    // without a file.
    EXPECT_EQ(envelopeOf(f.post("uploadFile", QByteArray("--b--\r\n"), "multipart/mixed; boundary=b"))["code"], 200);
}

TEST(FileRoutes, BrokenOffUploadLeavesTheOldFileAndNoTemporaryFile)
{
    FileRoutesFixture f;
    const QString folder = f.fx.space + QStringLiteral("/inside");
    writeFile(folder + QStringLiteral("/data.bin"), "old");
    const QStringList before = entries(folder);
    // 4 MiB of content dwarfs the part headers, so half of the request ends inside the file's
    // bytes.
    const QByteArray request
        = FileRoutesFixture::uploadRequest(f.uploadParts(f.fx.sd + ":/inside", "data.bin", QByteArray(4 << 20, 'n')));

    auto client = f.connect();
    client->send(request.left(request.size() / 2));
    // Without this wait the abort could come before the server opened its temporary file, and the
    // check that it goes away would pass without testing anything.
    ASSERT_TRUE(waitUntil([&] { return holdsTemporaryFileIn(folder); }));
    // While it arrives, listings do not show it.
    const auto listed = envelopeOf(f.post("getFileList", uriBody(f, f.fx.uri(QStringLiteral("/inside")))));
    // The two are data.bin and the victim folder.
    EXPECT_EQ(listed["data"].size(), 2u);
    // entries() includes hidden names, so this holds only while the partial upload has no name in
    // the folder.
    EXPECT_EQ(entries(folder), before);

    client->socket().abort();
    // The server notices the closed connection some time after the abort, so the release of the
    // file has to be waited for.
    EXPECT_TRUE(waitUntil([&] { return !holdsTemporaryFileIn(folder); }));
    EXPECT_EQ(readFile(folder + QStringLiteral("/data.bin")), "old");
    EXPECT_EQ(entries(folder), before);
    EXPECT_TRUE(f.transfers.getAllTransferItems().isEmpty());
}

TEST(FileRoutes, ParallelUploadsOfOneNameLastToFinishWins)
{
    FileRoutesFixture f;
    const QString folder = f.fx.space + QStringLiteral("/inside");
    const QByteArray first(2 << 20, 'a');
    const QByteArray second(2 << 20, 'b');
    const QByteArray firstRequest
        = FileRoutesFixture::uploadRequest(f.uploadParts(f.fx.sd + ":/inside", "same.bin", first));

    auto slow = f.connect();
    // The first upload stalls halfway with its temporary file open while the second runs from
    // start to end. The two must not share a temporary file.
    slow->send(firstRequest.left(firstRequest.size() / 2));
    ASSERT_TRUE(waitUntil([&] { return holdsTemporaryFileIn(folder); }));
    EXPECT_EQ(envelopeOf(f.upload(f.uploadParts(f.fx.sd + ":/inside", "same.bin", second)))["code"], 200);
    EXPECT_TRUE(readFile(folder + QStringLiteral("/same.bin")) == second);

    // Continues at the same offset where the first half stopped, so the server receives every byte
    // once and in order.
    slow->send(firstRequest.mid(firstRequest.size() / 2));
    EXPECT_EQ(envelopeOf(slow->readResponse(10000))["code"], 200);
    // The upload that started first finished last, and its content replaces the other's.
    EXPECT_TRUE(readFile(folder + QStringLiteral("/same.bin")) == first);
    EXPECT_EQ(entries(folder), (QStringList { "same.bin", "victim" }));
    // Both uploads are recorded, although one file remains.
    EXPECT_EQ(f.transfers.getAllTransferItems(true).size(), 2);
}

TEST(FileRoutes, UploadWhoseFolderComesAfterTheFile)
{
    FileRoutesFixture f;
    const QString folder = f.fx.space + QStringLiteral("/inside");
    // While the target folder is unknown, the server keeps the arriving file in the default save
    // directory. That folder is therefore watched as well as the target.
    const QString staging = f.fx.env.saveDirMgr.getBySdId(SaveDirMgr::kDefaultSdId)->getPath();
    writeFile(folder + QStringLiteral("/late.txt"), "old");
    const QStringList stagingBefore = entries(staging);
    auto folderLast = [&](const QString& dirUri, const QByteArray& filename) {
        QList<FormPart> parts = f.uploadParts(dirUri, filename, "late content");
        // Turns apiAuth, dirUri, file into apiAuth, file, dirUri. The token still comes first, as
        // the route requires.
        parts.move(1, 2);
        return parts;
    };

    // In the refused rows the content has already arrived when the folder or name turns out
    // unusable, so it must be dropped from the staging folder. The one accepted row replaces the
    // old late.txt.
    const UploadCase cases[] = {
        { "missing folder", folderLast(f.fx.sd + QStringLiteral(":/inside/nothing"), "late.txt"), -1,
            "目录不存在" },
        { "folder outside the space", folderLast(f.fx.sd + QStringLiteral(":/link_out_dir"), "late.txt"), -1,
            "目录不存在" },
        { "unusable name", folderLast(f.fx.sd + QStringLiteral(":/inside"), ".."), -1, "内部错误" },
        { "stored", folderLast(f.fx.sd + QStringLiteral(":/inside"), "late.txt"), 200, "" },
    };
    for (const UploadCase& c : cases) {
        SCOPED_TRACE(c.label);
        const auto envelope = envelopeOf(f.upload(c.parts));
        EXPECT_EQ(envelope["code"], c.code);
        EXPECT_EQ(envelope["message"], c.message);
        EXPECT_EQ(entries(staging), stagingBefore);
    }
    EXPECT_EQ(readFile(folder + QStringLiteral("/late.txt")), "late content");
    EXPECT_EQ(entries(folder), (QStringList { "late.txt", "victim" }));
    const auto received = f.transfers.getAllTransferItems(true);
    // One item for four uploads: the refused ones leave no record.
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0]->localPath(), folder + QStringLiteral("/late.txt"));
    EXPECT_EQ(f.fx.everythingOutside(), f.fx.outsideBefore);

    // Broken off before its folder is known: nothing is left behind.
    QList<FormPart> big = folderLast(f.fx.sd + QStringLiteral(":/inside"), "late.txt");
    // Index 1 is the file after the move in folderLast. Half of this request ends inside its 4
    // MiB, so dirUri has not been sent when the connection breaks.
    big[1].content = QByteArray(4 << 20, 'n');
    const QByteArray request = FileRoutesFixture::uploadRequest(big);
    auto client = f.connect();
    client->send(request.left(request.size() / 2));
    ASSERT_TRUE(waitUntil([&] { return holdsTemporaryFileIn(staging); }));
    client->socket().abort();
    EXPECT_TRUE(waitUntil([&] { return !holdsTemporaryFileIn(staging); }));
    EXPECT_EQ(entries(staging), stagingBefore);
    // Still the content from the "stored" row, untouched by the broken upload.
    EXPECT_EQ(readFile(folder + QStringLiteral("/late.txt")), "late content");
}
