/*
 * Serves the TLS port, the certificate's fingerprint and the password-bound proof as one JSON
 * answer. The port, password and node id are looked up on each request, while the fingerprint is
 * fixed when the route is made. The password manager is captured by pointer, so it must outlive
 * the router.
 */
#include "server/tlsinforoute.h"

#include "server/commonhttpserver.h"
#include "server/nodepwdmgr.h"
#include "server/noderoutepaths.h"
#include "server/responsewrap.h"
#include "server/routernode.h"

TlsInfoRoute::TlsInfoRoute(const NodePwdMgr& pwdMgr, OwnUuid ownUuid, TlsPort tlsPort, QString sha256)
    : m_pwdMgr(pwdMgr)
    , m_ownUuid(std::move(ownUuid))
    , m_tlsPort(std::move(tlsPort))
    , m_sha256(std::move(sha256))
{
}

void TlsInfoRoute::mount(HttpRouter& router) const
{
    // By value: the route outlives this mount's caller.
    RouterNode::get(NodeWire::kTlsInfoPath,
        [pwdMgr = &m_pwdMgr, ownUuid = m_ownUuid, tlsPort = m_tlsPort, sha256 = m_sha256](
            HttpRequest) -> QCoro::Task<HttpResponse> {
            // Port 0 stands for no TLS service; once a port is served, the next request gets it
            // without mounting again.
            const quint16 port = tlsPort();
            if (port == 0)
                co_return HttpResponse::text(404, CommonHttpServer::kPageNotFound);
            ResponseWrap wrap;
            wrap.setData(
                { { NodeWire::kTlsInfoPort, port }, { NodeWire::kTlsInfoSha256, sha256.toStdString() },
                    { NodeWire::kTlsInfoProof,
                        NodePwdMgr::tlsProof(pwdMgr->ownPwd(), sha256, ownUuid()).toStdString() } });
            co_return wrap.getRes();
        })
        .mount(router);
}
