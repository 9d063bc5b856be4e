/*
 * Answers the registry's HTTP requests from the store, the release catalogue and the downloads
 * folder. Each JSON path goes through jsonRoute, which checks signature, size, rate and JSON shape
 * before its handler runs; file downloads go through the catch-all with the signature check alone.
 * Handlers read the body through Fields, test its failure flag after the reads, and only then
 * touch the store and wrap the outcome in an envelope. The routes capture the service and point
 * into its rate limits, so the service, and the store and clock it refers to, must outlive the
 * router.
 */
#include "tools/registry/registryservice.h"

#include "core/beneathroot.h"
#include "core/jsonutils.h"
#include "core/pathcontainment.h"
#include "server/responsewrap.h"
#include "tools/registry/registrystore.h"
#include "tools/registry/requestsignature.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>

namespace {
const QString kBadParamsMessage = QStringLiteral("参数错误");
const QString kNodeKeyMismatchMessage = QStringLiteral("节点密钥不符");
const QString kNoUpdateMessage = QStringLiteral("已是最新版本");
const QString kStorageFailedMessage = QStringLiteral("服务器内部错误");
const QString kAddressMismatchMessage = QStringLiteral("节点地址与请求来源不符");
const QString kTooManyRequestsMessage = QStringLiteral("请求过于频繁");
const QString kDownloadsPrefix = QStringLiteral("/downloads/");

// A null data argument becomes JSON null, so errors and plain successes share this one path with
// answers that carry data.
HttpResponse envelope(qint64 code, const QString& message, nlohmann::ordered_json data = nullptr)
{
    ResponseWrap wrap;
    wrap.setCode(code);
    wrap.setMessage(message);
    wrap.setData(std::move(data));
    return wrap.getRes();
}

HttpResponse success(nlohmann::ordered_json data = nullptr)
{
    return envelope(ResponseWrap::kSuccessCode, QString(), std::move(data));
}

HttpResponse badParams()
{
    return envelope(RegistryService::kBadParamsCode, kBadParamsMessage);
}

HttpResponse storageFailed()
{
    return envelope(RegistryService::kStorageFailedCode, kStorageFailedMessage);
}

// Reads the keys of one JSON object. A key of the wrong type, or a required
// key that is missing, marks the whole read failed; optional ones default
// to "" and 0.
class Fields
{
public:
    // Keeps a reference, so the object must outlive the reader. Anything but an object fails at
    // once, which lets logReport hand over array elements without checking their type first.
    explicit Fields(const nlohmann::ordered_json& object)
        : m_object(object)
    {
        m_ok = object.is_object();
    }

    bool ok() const { return m_ok; }

    // A failure sticks: later reads return at once with the default, so callers can read every key
    // in a row and test ok() a single time. The returned value alone cannot show whether the key
    // was missing, empty or of the wrong type.
    QString text(const char* key, bool required = false)
    {
        const nlohmann::ordered_json* value = find(key, required);
        if (!value)
            return {};
        if (!value->is_string()) {
            m_ok = false;
            return {};
        }
        return QString::fromStdString(value->get<std::string>());
    }

    qint64 integer(const char* key, bool required = false)
    {
        const nlohmann::ordered_json* value = find(key, required);
        if (!value)
            return 0;
        // The JSON library stores large non-negative numbers as unsigned, and is_number_integer()
        // is true for those too. Without the range test 9223372036854775808 would wrap to a
        // negative qint64. A float such as 1.0 is refused as well.
        if (!value->is_number_integer()
            || (value->is_number_unsigned() && value->get<quint64>() > quint64(INT64_MAX))) {
            m_ok = false;
            return 0;
        }
        return value->get<qint64>();
    }

    // The array at the key; null when missing or not an array (failed).
    const nlohmann::ordered_json* array(const char* key, size_t maxSize)
    {
        const nlohmann::ordered_json* value = find(key, true);
        // An array longer than maxSize fails the read just as a wrong type does, before the caller
        // reserves memory or walks it.
        if (value && (!value->is_array() || value->size() > maxSize)) {
            m_ok = false;
            return nullptr;
        }
        return value;
    }

    // Tells a key that was sent from one left out, which text() and integer() cannot. JSON null
    // counts as left out, and after a failed read the answer is false. contains() has to come
    // before the const operator[], which requires the key to exist.
    bool has(const char* key) const { return m_ok && m_object.contains(key) && !m_object[key].is_null(); }

private:
    // Treats a JSON null like a missing key, so an optional field sent as null gets its default
    // and a required one fails. The pointer refers into the caller's object and is valid only
    // while that object is unchanged.
    const nlohmann::ordered_json* find(const char* key, bool required)
    {
        if (!m_ok)
            return nullptr;
        const auto it = m_object.find(key);
        if (it == m_object.end() || it->is_null()) {
            if (required)
                m_ok = false;
            return nullptr;
        }
        return &*it;
    }

    const nlohmann::ordered_json& m_object;
    bool m_ok = true;
};

bool isDottedIpv4(const QString& text)
{
    const QStringList octets = text.split(QLatin1Char('.'));
    if (octets.size() != 4)
        return false;
    for (const QString& octet : octets) {
        if (octet.isEmpty() || octet.size() > 3)
            return false;
        // Compared with '0' and '9' directly, because QChar::isDigit() would also accept digits of
        // other scripts. With at most three ASCII digits, the toInt() below cannot fail or
        // overflow.
        for (const QChar c : octet) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        if (octet.toInt() > 255)
            return false;
    }
    return true;
}

bool isNodeKey(const QString& text)
{
    // Lower case only: the stored hash is taken over the key's text, so the same key in upper case
    // would hash differently and be reported as a mismatch.
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}$"));
    return pattern.match(text).hasMatch();
}

// A Host header that can stand in a URL as it is: a name or IPv4 address,
// or a bracketed IPv6 address, with an optional port.
bool isUsableHost(const QString& host)
{
    // "example.com:8080" and "[::1]:80" match; an empty header, or one with a slash, a space or an
    // "@", does not. The port is checked for its number of digits, not its range.
    static const QRegularExpression pattern(
        QStringLiteral("^([A-Za-z0-9.-]+|\\[[0-9A-Fa-f:.]+\\])(:[0-9]{1,5})?$"));
    return pattern.match(host).hasMatch();
}

// The program sends its version code as text; a number is taken too.
std::optional<qint64> versionCodeOf(const nlohmann::ordered_json& body)
{
    const auto it = body.find("versionCode");
    if (it == body.end())
        return std::nullopt;
    // is_number_integer() is true for unsigned values too, so they are excluded here and get their
    // own range test below. An unsigned value above INT64_MAX passes both tests by and ends as
    // nullopt at the string check.
    if (it->is_number_integer() && !it->is_number_unsigned())
        return it->get<qint64>();
    if (it->is_number_unsigned() && it->get<quint64>() <= quint64(INT64_MAX))
        return qint64(it->get<quint64>());
    if (!it->is_string())
        return std::nullopt;
    // toLongLong() clears the flag for empty text, for anything that is not a whole number and for
    // overflow. "120" gives 120, "1.2" gives nullopt, and the caller answers nullopt with bad
    // parameters.
    bool isNumber = false;
    const qint64 code = QString::fromStdString(it->get<std::string>()).toLongLong(&isNumber);
    return isNumber ? std::optional(code) : std::nullopt;
}
}

// The store and the clock are kept by reference and are not owned. The three rate limits are
// separate objects on the same clock, so an address that has used up its log reports can still
// send feedback.
RegistryService::RegistryService(
    RegistryStore& store, const QString& dataDir, QString signSecret, const Clock& clock, Options options)
    : m_store(store)
    , m_releases(QDir(dataDir).filePath(QStringLiteral("releases.json")))
    , m_downloadsDir(QDir(dataDir).filePath(QStringLiteral("downloads")))
    , m_signSecret(std::move(signSecret))
    , m_clock(clock)
    , m_options(options)
    , m_logReportLimit(clock, options.logReportsPerMinute)
    , m_feedbackLimit(clock, options.feedbackPerMinute)
    , m_newNodeLimit(clock, options.newNodesPerMinute)
{
}

RegistryService::RegistryService(
    RegistryStore& store, const QString& dataDir, QString signSecret, const Clock& clock)
    : RegistryService(store, dataDir, std::move(signSecret), clock, Options())
{
}

HttpServerLimits RegistryService::limits()
{
    HttpServerLimits limits;
    // Has to be the largest cap among the routes. With kMaxJsonBody here, a log report between 64
    // KiB and 1 MiB would be refused before its route saw it.
    limits.maxCollectedBody = kMaxLogReportBody;
    return limits;
}

QString RegistryService::keyHash(const QString& nodeKey)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(nodeKey.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Both cleanups use one reading of the clock, and false means that at least one of them failed.
// The default report period is 2,592,000,000 ms, so a report received exactly that long ago still
// stays.
bool RegistryService::dropExpired()
{
    const qint64 now = m_clock.nowMs();
    bool ok = true;
    if (m_options.retentionMs > 0)
        ok = m_store.dropReportsBefore(now - m_options.retentionMs);
    // The store call stands before "&& ok", so node records are dropped even when dropping the
    // reports failed.
    if (m_options.nodeRetentionMs > 0)
        ok = m_store.dropNodesBefore(now - m_options.nodeRetentionMs) && ok;
    return ok;
}

// The order of checks is fixed in jsonRoute, so a route added here needs only its cap, its handler
// and, if wanted, a rate limit. updateNodeInfo passes no limit, since its own limit applies to new
// ids only and needs the parsed body.
HttpRouter RegistryService::router()
{
    HttpRouter router;
    router.addPost(QStringLiteral("/api/quaymover/updateNodeInfo"),
        jsonRoute(kMaxJsonBody, [this](const HttpRequest& request, const nlohmann::ordered_json& body) {
            return updateNodeInfo(request, body);
        }));
    router.addPost(QStringLiteral("/api/quaymover/getNodeInfoList"),
        jsonRoute(kMaxJsonBody, [this](const HttpRequest&, const nlohmann::ordered_json& body) {
            return getNodeInfoList(body);
        }));
    router.addPost(QStringLiteral("/api/appupdate/getUpdateInfo"),
        jsonRoute(kMaxJsonBody, [this](const HttpRequest& request, const nlohmann::ordered_json& body) {
            return getUpdateInfo(request, body);
        }));
    router.addPost(QStringLiteral("/log/logReport"),
        jsonRoute(
            kMaxLogReportBody,
            [this](const HttpRequest&, const nlohmann::ordered_json& body) { return logReport(body); },
            &m_logReportLimit));
    router.addPost(QStringLiteral("/api/logans/feedback/report"),
        jsonRoute(
            kMaxJsonBody,
            [this](const HttpRequest&, const nlohmann::ordered_json& body) { return feedbackReport(body); },
            &m_feedbackLimit));
    // Paths under /downloads/ have no fixed list, so they are answered here.
    router.addCatchAll([this](HttpRequest request) -> QCoro::Task<HttpResponse> {
        if ((request.method == "GET" || request.method == "HEAD")
            && request.path.startsWith(kDownloadsPrefix)) {
            // Downloads do not pass through jsonRoute, so the signature has to be checked here.
            if (auto refusal = refuseSignature(request))
                co_return *refusal;
            co_return download(request);
        }
        co_return HttpResponse::text(404, "not found");
    });
    return router;
}

std::optional<HttpResponse> RegistryService::refuseSignature(const HttpRequest& request) const
{
    // The clock counts milliseconds and the check is given microseconds, hence the factor of 1000.
    // A request without a signature is let through like one with a valid signature; only a wrong
    // or stale one is refused.
    switch (RequestSignature::check(request, m_signSecret, m_clock.nowMs() * 1000)) {
    case RequestSignature::Verdict::Unsigned:
    case RequestSignature::Verdict::Valid:
        return std::nullopt;
    case RequestSignature::Verdict::Invalid:
        return HttpResponse::text(401, "bad signature");
    case RequestSignature::Verdict::Stale:
        return HttpResponse::text(401, "stale signature");
    }
    // Reached only by a verdict outside the listed cases, and then refuses. With no default label,
    // the compiler can still warn about a verdict added later.
    return HttpResponse::text(401, "bad signature");
}

// A null rateLimit means no limit. The returned lambda is a coroutine whose captures live in the
// closure and not in the coroutine frame, so they last only as long as the endpoint; that matters
// if a co_await is ever added to the body. The request is taken by value and belongs to the frame.
HttpEndpoint RegistryService::jsonRoute(qint64 maxBody, JsonHandler handler, AddressRateLimit* rateLimit)
{
    return [this, maxBody, handler = std::move(handler), rateLimit](
               HttpRequest request) -> QCoro::Task<HttpResponse> {
        if (auto refusal = refuseSignature(request))
            co_return *refusal;
        // The engine refuses anything over the largest cap before reading
        // it; the smaller caps are kept here.
        if (request.body.size() > maxBody)
            co_return HttpResponse::refusal(413);
        // Before parsing, so that a flood costs no more than this.
        if (rateLimit && !rateLimit->admit(request.clientAddress))
            co_return envelope(kTooManyRequestsCode, kTooManyRequestsMessage);
        // The view points into the request's body, which avoids a copy and is valid because the
        // request lives until the coroutine ends.
        const auto json
            = JsonUtils::parse(std::string_view(request.body.constData(), size_t(request.body.size())));
        // Arrays, strings and numbers stop here, so handlers can count on a JSON object.
        if (!json.is_object())
            co_return badParams();
        co_return handler(request, json);
    };
}

// Checks run from cheap to costly: the fields, then the sender's address, then whether the id is
// known, then the new-node limit, and last the write. The address comparison converts IPv4-mapped
// IPv6 addresses, so a node seen as "::ffff:a.b.c.d" on a dual-stack socket still matches its
// plain "a.b.c.d".
HttpResponse RegistryService::updateNodeInfo(const HttpRequest& request, const nlohmann::ordered_json& body)
{
    Fields fields(body);
    RegistryStore::NodeRecord record;
    record.nodeUuid = fields.text("nodeUuid", true);
    record.ipAddress = fields.text("ipAddress", true);
    const qint64 port = fields.integer("port", true);
    record.updateTimeMs = fields.integer("updateTimeMs", true);
    record.userId = fields.text("userId");
    // text() gives an empty string both for a missing key and for an empty one. Asking has()
    // separately means that leaving nodeKey out is allowed, while sending it as "" is refused as
    // malformed.
    const bool hasKey = fields.has("nodeKey");
    const QString nodeKey = fields.text("nodeKey");
    // The port is tested as qint64 before it is narrowed below; as an int, 4294967297 would become
    // 1 and pass.
    if (!fields.ok() || record.nodeUuid.isEmpty() || record.nodeUuid.size() > kMaxNodeUuidLength
        || !isDottedIpv4(record.ipAddress) || port < 1 || port > 65535 || (hasKey && !isNodeKey(nodeKey)))
        return badParams();
    record.port = int(port);
    // Node ids travel in every node list, so without this anybody could
    // claim a node's record, key and all, for an address of their choice.
    // Checked before the key, so a refusal tells nothing about the record.
    if (m_options.checkNodeAddress
        && !QHostAddress(record.ipAddress)
                .isEqual(request.clientAddress, QHostAddress::ConvertV4MappedToIPv4))
        return envelope(kAddressMismatchCode, kAddressMismatchMessage);
    // Only ids new to the registry count, so a node's own updates are never
    // refused however often its server restarts.
    const std::optional<bool> known = m_store.hasNode(record.nodeUuid);
    // nullopt means the query failed, which is not the same as an unknown node. Treating it as
    // unknown would charge the sender's allowance for a database error.
    if (!known)
        return storageFailed();
    // admit() is called only for an unknown id, so a known node uses up none of its address's
    // allowance.
    if (!*known && !m_newNodeLimit.admit(request.clientAddress))
        return envelope(kTooManyRequestsCode, kTooManyRequestsMessage);

    // Only the hash of the key goes to the store. Without a key the store gets nullopt, which it
    // refuses as a mismatch if the record already has a hash.
    const std::optional<QString> hash = hasKey ? std::optional(keyHash(nodeKey)) : std::nullopt;
    switch (m_store.updateNode(record, hash, m_clock.nowMs())) {
    case RegistryStore::UpdateOutcome::Stored:
        return success();
    case RegistryStore::UpdateOutcome::KeyMismatch:
        return envelope(kNodeKeyMismatchCode, kNodeKeyMismatchMessage);
    case RegistryStore::UpdateOutcome::Failed:
        break;
    }
    return storageFailed();
}

// Unknown ids are left out of the answer and are not an error, so a caller matches the items by
// nodeUuid and not by position.
HttpResponse RegistryService::getNodeInfoList(const nlohmann::ordered_json& body)
{
    Fields fields(body);
    const nlohmann::ordered_json* list = fields.array("nodeUuidList", kMaxLookupIds);
    if (!fields.ok() || !list)
        return badParams();
    QStringList uuids;
    uuids.reserve(qsizetype(list->size()));
    for (const auto& uuid : *list) {
        // One id that is not a string refuses the whole request, before the store is asked.
        if (!uuid.is_string())
            return badParams();
        uuids.append(QString::fromStdString(uuid.get<std::string>()));
    }
    const auto records = m_store.findNodes(uuids);
    if (!records)
        return storageFailed();
    // Created as an array, so that finding no nodes answers [] and not null.
    auto data = nlohmann::ordered_json::array();
    for (const RegistryStore::NodeRecord& record : *records) {
        nlohmann::ordered_json item;
        // The record's userId is read from the store but not sent, since callers may look up nodes
        // of other users.
        item["nodeUuid"] = record.nodeUuid.toStdString();
        item["ipAddress"] = record.ipAddress.toStdString();
        item["port"] = record.port;
        item["updateTimeMs"] = record.updateTimeMs;
        data.push_back(std::move(item));
    }
    return success(std::move(data));
}

HttpResponse RegistryService::getUpdateInfo(const HttpRequest& request, const nlohmann::ordered_json& body)
{
    Fields fields(body);
    // The value is not used; the call makes a missing or non-text appId fail the request.
    fields.text("appId", true);
    const QString platform = fields.text("platform", true);
    const std::optional<qint64> versionCode = versionCodeOf(body);
    if (!fields.ok() || !versionCode)
        return badParams();

    const auto release = m_releases.newest(platform);
    // An equal version counts as up to date: with release 120, a caller at 120 or 121 gets
    // kNoUpdateCode and one at 119 gets the release. A platform without a release gets the same
    // answer.
    if (!release || release->versionCode <= *versionCode)
        return envelope(kNoUpdateCode, kNoUpdateMessage);
    nlohmann::ordered_json data;
    data["url"] = absoluteUrl(request, release->url).toStdString();
    data["infos"] = release->infos.toStdString();
    data["forceUpdate"] = release->forceUpdate;
    // The key is left out, not sent empty, when the catalogue has no checksum for the release.
    if (!release->sha256.isEmpty())
        data["sha256"] = release->sha256.toStdString();
    return success(std::move(data));
}

QString RegistryService::absoluteUrl(const HttpRequest& request, const QString& url) const
{
    if (url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return url;
    const QString host = QString::fromLatin1(request.header("host"));
    QString path = url;
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return QStringLiteral("http://") + (isUsableHost(host) ? host : m_publicAddress) + QLatin1Char('/')
        + path;
}

HttpResponse RegistryService::download(const HttpRequest& request) const
{
    // The catch-all has already matched the prefix, so mid() leaves just the part below the
    // downloads folder. A path that cannot be split, an empty one and a missing file all get the
    // same 404.
    const auto parts = PathContainment::splitRelative(request.path.mid(kDownloadsPrefix.size()));
    if (!parts || parts->isEmpty())
        return HttpResponse::text(404, "not found");
    const BeneathRoot root(m_downloadsDir);
    qint64 size = 0;
    auto file = root.isOpen() ? root.openRegularFile(*parts, &size) : std::nullopt;
    if (!file)
        return HttpResponse::text(404, "not found");
    // release() hands the open file to the response, which needs it after this function has
    // returned. The size comes from the same open call.
    HttpResponse response = HttpResponse::fromFile(file->release(), quint64(size));
    response.setHeader("Content-Type", "application/octet-stream");
    return response;
}

// A batch is stored whole or not at all: one bad entry refuses the request before the store is
// called. An empty logs array is accepted and adds no rows.
HttpResponse RegistryService::logReport(const nlohmann::ordered_json& body)
{
    Fields fields(body);
    RegistryStore::LogReport report;
    report.appId = fields.text("appId");
    report.platformType = fields.text("platformType");
    report.appUuid = fields.text("appUuid");
    report.deviceModel = fields.text("deviceModel");
    report.systemInfo = fields.text("systemInfo");
    // The body cap bounds the count.
    const nlohmann::ordered_json* logs = fields.array("logs", size_t(kMaxLogReportBody));
    if (!fields.ok() || !logs)
        return badParams();
    QList<RegistryStore::LogEntry> entries;
    entries.reserve(qsizetype(logs->size()));
    for (const auto& log : *logs) {
        Fields entryFields(log);
        RegistryStore::LogEntry entry;
        // The time is the one required key of an entry; the texts default to empty.
        entry.logTimeMs = entryFields.integer("logTimeMs", true);
        entry.logType = entryFields.text("logType");
        entry.logContent = entryFields.text("logContent");
        entry.userId = entryFields.text("userId");
        entry.appVersion = entryFields.text("appVersion");
        if (!entryFields.ok())
            return badParams();
        entries.append(std::move(entry));
    }
    // All entries of the batch get the same receive time, which the store relies on to drop a
    // batch as a unit.
    return m_store.addLogReport(report, entries, m_clock.nowMs()) ? success() : storageFailed();
}

// Only content is required, and it may be an empty string. versionCode has to be text here, unlike
// in getUpdateInfo, which also takes a number.
HttpResponse RegistryService::feedbackReport(const nlohmann::ordered_json& body)
{
    Fields fields(body);
    RegistryStore::Feedback feedback;
    feedback.appId = fields.text("appId");
    feedback.pType = fields.integer("pType");
    feedback.appUuid = fields.text("appUuid");
    feedback.versionCode = fields.text("versionCode");
    feedback.content = fields.text("content", true);
    feedback.reportTimeMs = fields.integer("reportTimeMs");
    feedback.emailAddr = fields.text("emailAddr");
    feedback.systemInfo = fields.text("systemInfo");
    feedback.userId = fields.text("userId");
    if (!fields.ok())
        return badParams();
    return m_store.addFeedback(feedback, m_clock.nowMs()) ? success() : storageFailed();
}
