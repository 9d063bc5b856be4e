/*
 * Serves the browser side of the node: the page, a little information about the device, shared
 * text and file downloads. A download takes two steps: a POST with the password proof yields a
 * ticket, and a plain GET naming that ticket fetches the file. Both POST routes pass through
 * authorisedChange(), while the GET routes except the redirect ask refusal() directly. The route
 * handlers share one page and one ticket table, so a ticket issued by one route is known to the
 * other.
 */
#include "web/webroutes.h"

#include "clipboard/shareclipboardmgr.h"
#include "core/sharepreferenceutils.h"
#include "files/filehasher.h"
#include "files/filemgr.h"
#include "files/fileuri.h"
#include "http/server/byterange.h"
#include "peers/nodewire.h"
#include "server/jsonbody.h"
#include "server/nodepwdmgr.h"
#include "server/responsewrap.h"

#include <QUrl>

namespace {
const QString kInvalidParams = QStringLiteral("参数错误");
const QString kFileNotExist = QStringLiteral("文件不存在");
constexpr const char* kContent = "content";

// Said in both languages: the page that would pick one is what is refused.
const QByteArray kBrowsersOff = QByteArrayLiteral(
    "此设备已关闭浏览器访问。请在该设备的 Wharfline 设置中打开“允许浏览器访问”，然后刷新本页。\n\n"
    "Browser access is turned off on this device. Turn on \"Allow browsers\" in Wharfline's settings "
    "on that device, then reload this page.\n");

HttpResponse secured(HttpResponse response)
{
    WebPage::secure(response);
    return response;
}

HttpResponse envelope(const ResponseWrap& wrap)
{
    return secured(wrap.getRes());
}

HttpResponse failure(const CommonError& error)
{
    ResponseWrap wrap;
    wrap.setError(error);
    return envelope(wrap);
}

HttpResponse failure(const QString& message)
{
    ResponseWrap wrap;
    wrap.setErrorMsg(message);
    return envelope(wrap);
}
}

// The clock comes from m_services because the parameter has been moved from by then; m_services
// must therefore be declared before m_tickets.
WebRoutes::WebRoutes(Services services)
    : m_services(std::move(services))
    , m_page(std::make_shared<const WebPage>())
    , m_tickets(std::make_shared<DownloadTickets>(m_services.clock))
{
}

void WebRoutes::mount(HttpRouter& router) const
{
    // Copies of this object live in the route table; they share the page and
    // the tickets.
    auto self = std::make_shared<WebRoutes>(*this);
    router.addGet(QStringLiteral("/"),
        [self](HttpRequest r) -> QCoro::Task<HttpResponse> { co_return self->redirectToPage(r); });
    router.addGet(QString::fromLatin1(kInfoPath),
        [self](HttpRequest r) -> QCoro::Task<HttpResponse> { co_return self->info(r); });
    router.addPost(
        QString::fromLatin1(kTicketPath), [self](HttpRequest r) { return self->ticket(std::move(r)); });
    router.addPost(QString::fromLatin1(kSetShareContentPath),
        [self](HttpRequest r) { return self->setShareContent(std::move(r)); });
    // This prefix lies inside the page prefix mounted below. A download path that reached page()
    // would only be looked up among the page's files.
    router.addPrefix("GET", QString::fromLatin1(kDownloadPrefix),
        [self](HttpRequest r) -> QCoro::Task<HttpResponse> { co_return self->download(r); });
    router.addPrefix("GET", QString::fromLatin1(WebPage::kPrefix),
        [self](HttpRequest r) -> QCoro::Task<HttpResponse> { co_return self->page(r); });
}

// An empty result means the request may go on. Pass true for changes on routes that act on the
// node, so that the origin is checked too.
std::optional<HttpResponse> WebRoutes::refusal(const HttpRequest& request, bool changes) const
{
    // Browsers are let in as long as the setting has never been stored.
    if (!m_services.prefs.getBool(SettingsKeys::kAllowBrowsers, true))
        return secured(HttpResponse::text(403, kBrowsersOff));
    // A page of another site may make the browser send a request here, but
    // the browser names that site: a change asked for by it is refused even
    // where no password guards the node.
    if (changes && request.hasHeader("origin")) {
        const QByteArray origin = request.header("origin");
        // With the Host "pc:5000", the origin must be that same text after the plain http scheme.
        // The origin "null" fails, while a request without the header skips this test.
        if (origin != "http://" + request.header("host"))
            return secured(HttpResponse::text(403, "Forbidden"));
    }
    return std::nullopt;
}

// Needs no refusal() of its own, as page() behind the redirect asks it.
HttpResponse WebRoutes::redirectToPage(const HttpRequest&) const
{
    HttpResponse response(302, {}, {});
    response.setHeader("location", WebPage::kPrefix);
    return response;
}

HttpResponse WebRoutes::page(const HttpRequest& request) const
{
    if (auto refused = refusal(request, false))
        return *refused;
    return m_page->answer(request);
}

// No password is checked here, so whatever is added to this answer can be read by any client while
// browsers are allowed. Of the password it tells only whether there is one.
HttpResponse WebRoutes::info(const HttpRequest& request) const
{
    if (auto refused = refusal(request, false))
        return *refused;
    ResponseWrap wrap;
    wrap.setData(nlohmann::ordered_json {
        { "deviceName", m_services.deviceName().toStdString() },
        { "hasPassword", !m_services.pwdMgr.ownPwd().isEmpty() },
    });
    return envelope(wrap);
}

// Yields either a finished answer, which the caller must send as it is, or the Change with the
// text under key and the verified proof. The order matters: the browser setting and origin come
// first, then the shape of the body, and the password check, which may suspend, comes last.
QCoro::Task<std::variant<HttpResponse, WebRoutes::Change>> WebRoutes::authorisedChange(
    HttpRequest request, const char* key)
{
    if (auto refused = refusal(request, true))
        co_return *refused;
    const auto body = JsonBody::read(request);
    if (!body)
        co_return secured(JsonBody::unreadable());
    const auto text = body->text(key);
    const auto auth = body->value(NodeWire::kApiAuth);
    if (!text || !auth)
        co_return failure(kInvalidParams);
    const ComExeResult<QString> check
        = co_await m_services.pwdMgr.verifyReqApiAuth(request.clientAddress, *auth);
    if (!check.isSuccess())
        co_return failure(check.errorValue());
    // The proof travels along so that ticket() can store it and download() can check it again.
    co_return Change { *text, *auth };
}

QCoro::Task<HttpResponse> WebRoutes::ticket(HttpRequest request)
{
    auto asked = co_await authorisedChange(std::move(request), NodeWire::kUri);
    if (auto* answer = std::get_if<HttpResponse>(&asked))
        co_return std::move(*answer);
    // A reference into asked, which therefore has to live until the ticket is issued.
    const Change& change = std::get<Change>(asked);
    // Only a file that can be sent now gets a ticket, so the page can say
    // why at once instead of the browser's download failing silently.
    qint64 size = 0;
    const FileUri fileUri(change.text);
    // Only an early check: download() opens the file anew, since it may vanish or change before
    // the ticket is used.
    if (!fileUri.isValid() || !m_services.fileMgr.openRegularFile(fileUri, &size))
        co_return failure(kFileNotExist);
    ResponseWrap wrap;
    wrap.setData(
        nlohmann::ordered_json { { "ticket", m_tickets->issue(change.text, change.apiAuth).toStdString() } });
    co_return envelope(wrap);
}

QCoro::Task<HttpResponse> WebRoutes::setShareContent(HttpRequest request)
{
    auto asked = co_await authorisedChange(std::move(request), kContent);
    if (auto* answer = std::get_if<HttpResponse>(&asked))
        co_return std::move(*answer);
    // std::get cannot throw here, because the other alternative has just returned.
    m_services.shareMgr.onUpdate(std::get<Change>(asked).text);
    co_return envelope(ResponseWrap());
}

HttpResponse WebRoutes::download(const HttpRequest& request)
{
    if (auto refused = refusal(request, false))
        return *refused;
    // An unknown ticket, a proof no longer accepted and a missing file all get this same answer,
    // so the client cannot tell them apart.
    const HttpResponse notFound = secured(HttpResponse::text(404, "Not Found"));
    // "/web/dl/TICKET/NAME": the name is there for the browser alone.
    const QString rest = request.path.mid(int(qstrlen(kDownloadPrefix)));
    const QString name = rest.section(u'/', 0, 0);
    // Only the presence of the header counts here; a first request may carry a range as well.
    const bool continues = request.hasHeader("range");
    const std::optional<DownloadTickets::Ticket> ticket
        = m_tickets->use(name, request.clientAddress, continues);
    // By now use() has bound the ticket to this address and renewed it, so a 404 from here on does
    // not give it back.
    if (!ticket || !m_services.pwdMgr.checkReqApiAuth(ticket->apiAuth).isSuccess())
        return notFound;
    const FileUri uri(ticket->uri);
    qint64 size = 0;
    std::optional<FsFile> file = m_services.fileMgr.openRegularFile(uri, &size);
    if (!file)
        return notFound;
    const std::optional<FileVersion> version = FileVersion::of(file->fd());
    if (!version)
        return notFound;
    // Size and tag now come from the same look at the open descriptor, so the lengths, the range
    // and the ETag below describe one version.
    size = version->size;
    const QByteArray etag = '"' + version->tag() + '"';
    ByteRange range = ByteRange::parse(request.header("range"), size);
    // A range of another version than the one the browser holds part of:
    // the whole file, which the browser then starts over with.
    if (request.hasHeader("if-range") && request.header("if-range") != etag)
        range = ByteRange { ByteRange::Kind::Whole, 0, size };
    HttpResponse response;
    switch (range.kind) {
    // Returns before release(), so the descriptor stays with file.
    case ByteRange::Kind::Unsatisfiable:
        response = HttpResponse::text(416, "Range Not Satisfiable");
        response.setHeader("content-range", "bytes */" + QByteArray::number(size));
        return secured(response);
    case ByteRange::Kind::Part:
        // release() gives up the descriptor, so file must not be used after this switch.
        response = HttpResponse::fromFile(file->release(), quint64(range.length), quint64(range.first), 206);
        // The last position is inclusive: first 100 and length 50 of 1000 bytes give "bytes
        // 100-149/1000".
        response.setHeader("content-range",
            "bytes " + QByteArray::number(range.first) + '-'
                + QByteArray::number(range.first + range.length - 1) + '/' + QByteArray::number(size));
        break;
    case ByteRange::Kind::Whole:
        response = HttpResponse::fromFile(file->release(), quint64(size));
        break;
    }
    // The type is the same for every file and the disposition is attachment, so a shared HTML file
    // is saved rather than shown as a page of this node.
    response.setHeader("content-type", "application/octet-stream");
    response.setHeader("content-disposition", attachmentDisposition(uri.getFilename()));
    response.setHeader("accept-ranges", "bytes");
    response.setHeader("etag", etag);
    response.setHeader("cache-control", "no-store");
    return secured(response);
}

// Gives the name twice: an ASCII form with replacements for old clients, and the exact name
// percent-encoded as UTF-8, which clients that know "filename*" prefer.
QByteArray WebRoutes::attachmentDisposition(const QString& name)
{
    QByteArray fallback;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        // Quotes and backslashes would end or alter the quoted string, and line breaks would split
        // the header, so they become "_". This goes by UTF-16 unit, so an emoji outside the basic
        // plane gives two.
        fallback += (u >= 0x20 && u < 0x7f && u != '"' && u != '\\' && u != '%') ? char(u) : '_';
    }
    // attr-char of RFC 5987: what may stand unencoded after "UTF-8''".
    const QByteArray encoded = QUrl::toPercentEncoding(name, "!#$&+^`|");
    // The name a"é.txt gives a__.txt in the first form and a%22%C3%A9.txt in the second.
    return "attachment; filename=\"" + fallback + "\"; filename*=UTF-8''" + encoded;
}
