// A request through the own node's route table, driven without sockets:
// the table is the one the application mounts (the node routes and the
// file routes over a space with links leading out of it), the request is
// the input's method, path, header lines and body. Whatever the request,
// nothing outside the space may change.
//
// Input: "METHOD\nPATH\nName: value\n...\n\nBODY". In the body, "@token"
// becomes a valid request token, "@connect" a valid connect token and
// "@sd:" the space's id, so that the fuzzer gets past the password checks.
// A form route's body is a list of parts, "\n--part\n" between them, each
// a header line ("name" or "name; filename") and its content.
// A path with "@ticket" gets a download ticket there, issued for the body's
// uri (the browser page's downloads take no body).
#include "clipboard/shareclipboardmgr.h"
#include "files/filemgrrouters.h"
#include "files/incominguploads.h"
#include "http/server/httprouter.h"
#include "peers/noderoutes.h"
#include "peers/nodewire.h"
#include "peers/transfernodemgr.h"
#include "server/responsewrap.h"
#include "server/routernode.h"
#include "tests/files/fileroutesfixture.h"
#include "tests/support/fakenodeclient.h"
#include "web/webroutes.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
const QString kOwnUuid = FileRoutesFixture::kOwnUuid;

struct OwnNode
{
    ContainmentFixture fx;
    SharePreferenceUtils prefs { fx.env.dir.filePath(QStringLiteral("prefs.json")) };
    NodePwdMgr pwdMgr { prefs, fx.env.clock,
        DataProtectUtils(QStringLiteral("0123456789abcdef0123456789abcdef")), [] { return kOwnUuid; } };
    FakeNodeClient nodeClient;
    TransferNodeMgr nodeMgr { nodeClient, fx.env.clock, prefs, [] {
                                 auto self = std::make_shared<TransferNode>();
                                 self->nodeUuid = kOwnUuid;
                                 return self;
                             } };
    NodeRoutes nodeRoutes { pwdMgr, nodeMgr, fx.env.clock, [] { return kOwnUuid; },
        [] {
            return nlohmann::ordered_json::array({ { { "name", "space" }, { "sdId", "sd" } } });
        },
        [](const QString&, qint64) {} };
    RefusingTransferClient transferClient;
    NodeQuaymoverMgrs transfers { { transferClient, fx.env.fileMgr, fx.env.saveDirMgr, fx.env.clock }, [] {
                                     TransferNode self;
                                     self.nodeUuid = kOwnUuid;
                                     return self;
                                 } };
    IncomingUploads incoming { fx.env.dir.filePath(QStringLiteral("incoming")), fx.env.clock };
    FileMgrRouters fileRoutes { fx.env.fileMgr, fx.thumbs, pwdMgr, transfers, incoming };
    ShareClipBoardMgr shareMgr { fx.env.dir.filePath(QStringLiteral("sharecontent")),
        DataProtectUtils(QStringLiteral("0123456789abcdef0123456789abcdef")), fx.env.clock, nodeMgr, prefs,
        [](TransferNode) -> QCoro::Task<HttpResult<ShareContentBean>> { co_return {}; } };
    HttpRouter router;

    OwnNode()
    {
        pwdMgr.setPwd(QStringLiteral("pw"));
        NodeRoutes* routes = &nodeRoutes;
        const auto node = [routes](QCoro::Task<HttpResponse> (NodeRoutes::*route)(HttpRequest)) {
            return HttpEndpoint([routes, route](HttpRequest r) { return (routes->*route)(std::move(r)); });
        };
        RouterNode::get(NodeWire::kCheckPath, [](HttpRequest) -> QCoro::Task<HttpResponse> {
            co_return ResponseWrap().getRes();
        }).mount(router);
        RouterNode::post(NodeWire::kConnectPath, node(&NodeRoutes::connect)).mount(router);
        RouterNode::post(NodeWire::kSyncTransferNodeContextPath, node(&NodeRoutes::syncTransferNodeContext))
            .mount(router);
        RouterNode::get(NodeWire::kGetSaveDirListPath, node(&NodeRoutes::getSaveDirList)).mount(router);
        fileRoutes.group().mount(router);
        RouterNode::post(NodeWire::kCConnectPath, node(&NodeRoutes::cconnect)).mount(router);
        WebRoutes(
            { fx.env.fileMgr, pwdMgr, shareMgr, prefs, fx.env.clock, [] { return QStringLiteral("node"); } })
            .mount(router);
    }
};
OwnNode* own = nullptr;

QByteArray withStandIns(QByteArray body)
{
    body.replace("\"@token\"", QByteArray::fromStdString(own->pwdMgr.genReqApiAuth(kOwnUuid).dump()));
    body.replace(
        "\"@connect\"", QByteArray::fromStdString(own->pwdMgr.genConnectAuth(QStringLiteral("pw")).dump()));
    body.replace("@token", QByteArray::fromStdString(own->pwdMgr.genReqApiAuth(kOwnUuid).dump()));
    body.replace("@sd:", own->fx.sd.toUtf8() + ':');
    return body;
}

// A handler that hangs aborts the run (the watchdog in runTask).
template <typename T> T run(QCoro::Task<T> task);

QString ticketFor(const QByteArray& uri)
{
    HttpRequest ask;
    ask.method = "POST";
    ask.path = QString::fromLatin1(WebRoutes::kTicketPath);
    ask.clientAddress = QHostAddress(QStringLiteral("127.0.0.1"));
    const nlohmann::ordered_json body { { "uri", uri.toStdString() },
        { "apiAuth", own->pwdMgr.genReqApiAuth(kOwnUuid) } };
    // Invalid UTF-8 in the fuzzer's uri stays in, replaced, rather than throwing.
    ask.body = QByteArray::fromStdString(body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    const HttpResponse answer = run(own->router.match(ask.method, ask.path)->handler()(std::move(ask)));
    const auto envelope = nlohmann::ordered_json::parse(answer.body().toStdString(), nullptr, false);
    if (!envelope.is_object() || !envelope.contains("data") || !envelope["data"].is_object())
        return QStringLiteral("none");
    return QString::fromStdString(envelope["data"].value("ticket", std::string("none")));
}

HttpRequest requestOf(const QByteArray& input)
{
    HttpRequest request;
    request.clientAddress = QHostAddress(QStringLiteral("127.0.0.1"));
    const qsizetype headEnd = input.indexOf("\n\n");
    const QList<QByteArray> lines = input.left(headEnd < 0 ? input.size() : headEnd).split('\n');
    request.method = lines.value(0);
    request.path = QString::fromUtf8(lines.value(1));
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.append({ lines[i].left(colon), lines[i].mid(colon + 1).trimmed() });
    }
    if (headEnd >= 0)
        request.body = withStandIns(input.mid(headEnd + 2));
    if (request.path.contains(QStringLiteral("@ticket")))
        request.path.replace(QStringLiteral("@ticket"), ticketFor(request.body));
    return request;
}

template <typename T> T run(QCoro::Task<T> task)
{
    return runTask(std::move(task), 20000);
}

QList<QByteArray> splitParts(const QByteArray& body)
{
    static const QByteArray separator = "\n--part\n";
    QList<QByteArray> parts;
    qsizetype from = 0;
    for (qsizetype at = body.indexOf(separator); at >= 0; at = body.indexOf(separator, from)) {
        parts.append(body.mid(from, at - from));
        from = at + separator.size();
    }
    parts.append(body.mid(from));
    return parts;
}

// A refusal ends the form; otherwise the sink answers at the end.
void sendForm(MultipartFormSink& sink, const QByteArray& body)
{
    for (const QByteArray& piece : splitParts(body)) {
        const qsizetype lineEnd = piece.indexOf('\n');
        const QByteArray head = piece.left(lineEnd < 0 ? piece.size() : lineEnd);
        HttpFormPart part;
        const qsizetype semicolon = head.indexOf(';');
        part.name = head.left(semicolon < 0 ? head.size() : semicolon);
        part.hasFilename = semicolon >= 0;
        part.filename = part.hasFilename ? head.mid(semicolon + 1).trimmed() : QByteArray();
        if (run(sink.onPartBegin(part)))
            return;
        if (lineEnd >= 0 && run(sink.onPartData(piece.mid(lineEnd + 1))))
            return;
        if (run(sink.onPartEnd()))
            return;
    }
    run(sink.onEnd());
}
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    own = new OwnNode;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Past the password throttle's window, so that earlier wrong tokens hold
    // nothing back.
    own->fx.env.clock.advance(61'000);
    own->nodeClient.connectCalls.clear();
    own->nodeClient.syncCalls.clear();
    HttpRequest request = requestOf(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const auto endpoint = own->router.match(request.method, request.path);
    if (!endpoint)
        return 0;
    switch (endpoint->kind()) {
    case HttpEndpoint::Kind::Collected:
        run(endpoint->handler()(std::move(request)));
        break;
    case HttpEndpoint::Kind::Stream: {
        const QByteArray body = request.body;
        auto sink = endpoint->streamFactory()(std::move(request));
        if (auto* stream = std::get_if<std::unique_ptr<HttpBodySink>>(&sink)) {
            if (!run((*stream)->onData(body)))
                run((*stream)->onEnd());
        }
        break;
    }
    case HttpEndpoint::Kind::MultipartForm: {
        const QByteArray body = request.body;
        auto sink = endpoint->multipartFactory()(std::move(request));
        if (auto* form = std::get_if<std::unique_ptr<MultipartFormSink>>(&sink))
            sendForm(**form, body);
        break;
    }
    }
    if (own->fx.everythingOutside() != own->fx.outsideBefore) {
        std::fprintf(stderr, "a request changed something outside the space\n");
        std::abort();
    }
    return 0;
}
