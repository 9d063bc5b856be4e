#pragma once

#include "http/server/httprequest.h"
#include "http/server/httpresponse.h"
#include "http/server/httprouter.h"
#include "web/downloadtickets.h"
#include "web/webpage.h"

#include <nlohmann/json.hpp>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class Clock;
class FileMgr;
class NodePwdMgr;
class SharePreferenceUtils;
class ShareClipBoardMgr;

// What a browser needs beyond the routes peers use: the page itself, the
// node's name, download tickets for the browser's own download manager and
// setting the shared text. All of it under "/web/", and "/" leads there.
// The page calls the peers' routes for everything else, with tokens it
// builds itself.
class WebRoutes
{
public:
    struct Services
    {
        FileMgr& fileMgr;
        NodePwdMgr& pwdMgr;
        ShareClipBoardMgr& shareMgr;
        SharePreferenceUtils& prefs;
        const Clock& clock;
        std::function<QString()> deviceName;
    };

    explicit WebRoutes(Services services);

    // A route mount (server/routemount.h); the state is shared with copies.
    void mount(HttpRouter& router) const;

    HttpResponse redirectToPage(const HttpRequest& request) const;
    HttpResponse page(const HttpRequest& request) const;
    HttpResponse info(const HttpRequest& request) const;
    QCoro::Task<HttpResponse> ticket(HttpRequest request);
    QCoro::Task<HttpResponse> setShareContent(HttpRequest request);
    HttpResponse download(const HttpRequest& request);

    static constexpr const char* kInfoPath = "/web/api/info";
    static constexpr const char* kTicketPath = "/web/api/ticket";
    static constexpr const char* kSetShareContentPath = "/web/api/setShareContent";
    static constexpr const char* kDownloadPrefix = "/web/dl/";

    // "filename*" of RFC 6266 with an ASCII fallback for old clients.
    static QByteArray attachmentDisposition(const QString& name);

private:
    // The setting's refusal, or the other site's; none when the request may
    // go on.
    std::optional<HttpResponse> refusal(const HttpRequest& request, bool changes) const;
    // What a route that changes something reads first: its one text under
    // key and a request token that holds, or the answer that refuses it.
    struct Change
    {
        QString text;
        nlohmann::ordered_json apiAuth;
    };
    QCoro::Task<std::variant<HttpResponse, Change>> authorisedChange(HttpRequest request, const char* key);

    Services m_services;
    std::shared_ptr<const WebPage> m_page;
    std::shared_ptr<DownloadTickets> m_tickets;
};
