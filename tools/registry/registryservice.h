#pragma once

#include "http/server/httprouter.h"
#include "http/server/httpserverlimits.h"
#include "platform/clock.h"
#include "tools/registry/addressratelimit.h"
#include "tools/registry/releasecatalog.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <functional>

class RegistryStore;

// The registry's routes: nodes report and look up addresses, the program
// asks for updates and downloads them, and sends error reports and
// feedback. Every JSON route answers the envelope {"code", "message",
// "data"} with HTTP 200; a bad signature is HTTP 401, a body over its cap
// 413.
class RegistryService
{
public:
    struct Options
    {
        // Requests to each report route accepted from one address in a
        // minute; 0 for no limit. The program sends error reports in
        // batches and feedback when a person writes some, far below this.
        int logReportsPerMinute = 10;
        int feedbackPerMinute = 10;
        // Reports older than this are dropped by dropExpired(); 0 keeps them.
        qint64 retentionMs = 30LL * 24 * 60 * 60 * 1000;
        // Records for node ids not stored yet accepted from one address in a
        // minute; 0 for no limit. Ids cost nothing to invent and each makes a
        // row. Updates of a stored record are not counted: a node reports
        // whenever its server starts.
        int newNodesPerMinute = 10;
        // Node records not updated for this long are dropped by
        // dropExpired(); 0 keeps them.
        qint64 nodeRetentionMs = 180LL * 24 * 60 * 60 * 1000;
        // A node may register only the address it sends from, so nobody can
        // point a record at another machine. Off for a registry that sees
        // its nodes through address translation.
        bool checkNodeAddress = true;
    };

    static constexpr qint64 kMaxJsonBody = 64 * 1024;
    // A batch of error reports with stack traces.
    static constexpr qint64 kMaxLogReportBody = 1024 * 1024;
    static constexpr int kMaxLookupIds = 1000;
    static constexpr int kMaxNodeUuidLength = 128;

    static constexpr qint64 kBadParamsCode = 10400;
    static constexpr qint64 kNodeKeyMismatchCode = 10401;
    static constexpr qint64 kNoUpdateCode = 10013;
    static constexpr qint64 kStorageFailedCode = 10500;
    static constexpr qint64 kAddressMismatchCode = 10403;
    static constexpr qint64 kTooManyRequestsCode = 10429;

    // dataDir holds releases.json and downloads/.
    RegistryService(RegistryStore& store, const QString& dataDir, QString signSecret, const Clock& clock,
        Options options);
    // With the default options.
    RegistryService(RegistryStore& store, const QString& dataDir, QString signSecret, const Clock& clock);

    // "host:port" for download addresses when a request names no usable Host.
    void setPublicAddress(QString hostAndPort) { m_publicAddress = std::move(hostAndPort); }

    HttpRouter router();
    static HttpServerLimits limits();

    // The hash kept for a node key: SHA-256 of its text, lower-case hex.
    static QString keyHash(const QString& nodeKey);

    // Drops the reports and node records older than their retention periods.
    bool dropExpired();

private:
    using JsonHandler = std::function<HttpResponse(const HttpRequest&, const nlohmann::ordered_json&)>;

    // Signature, body cap, the sender's rate when limited and a JSON object
    // body, then the handler.
    HttpEndpoint jsonRoute(qint64 maxBody, JsonHandler handler, AddressRateLimit* rateLimit = nullptr);
    std::optional<HttpResponse> refuseSignature(const HttpRequest& request) const;

    HttpResponse updateNodeInfo(const HttpRequest& request, const nlohmann::ordered_json& body);
    HttpResponse getNodeInfoList(const nlohmann::ordered_json& body);
    HttpResponse getUpdateInfo(const HttpRequest& request, const nlohmann::ordered_json& body);
    HttpResponse logReport(const nlohmann::ordered_json& body);
    HttpResponse feedbackReport(const nlohmann::ordered_json& body);
    HttpResponse download(const HttpRequest& request) const;

    QString absoluteUrl(const HttpRequest& request, const QString& url) const;

    RegistryStore& m_store;
    ReleaseCatalog m_releases;
    QString m_downloadsDir;
    QString m_signSecret;
    const Clock& m_clock;
    Options m_options;
    AddressRateLimit m_logReportLimit;
    AddressRateLimit m_feedbackLimit;
    AddressRateLimit m_newNodeLimit;
    QString m_publicAddress;
};
