#pragma once

#include "http/server/httprouter.h"

#include <QString>

#include <functional>

class NodePwdMgr;

// "GET /tlsInfo": the TLS port and certificate fingerprint of this node,
// with NodePwdMgr::tlsProof under the own password ("" without one) so
// that a peer that knows the password notices a substituted certificate.
// Answers 404 like an older node while no TLS port is served.
class TlsInfoRoute
{
public:
    using OwnUuid = std::function<QString()>;
    using TlsPort = std::function<quint16()>;

    TlsInfoRoute(const NodePwdMgr& pwdMgr, OwnUuid ownUuid, TlsPort tlsPort, QString sha256);
    void mount(HttpRouter& router) const;

private:
    const NodePwdMgr& m_pwdMgr;
    OwnUuid m_ownUuid;
    TlsPort m_tlsPort;
    QString m_sha256;
};
