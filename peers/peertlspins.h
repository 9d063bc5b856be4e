#pragma once

#include "http/client/httpclientrequest.h"
#include "peers/nodecallcontext.h"
#include "server/transfernode.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class SharePreferenceUtils;

// The peers' TLS identities, pinned by node id: learned over "/tlsInfo"
// (checked against the peer's password proof when the password is known,
// trusted on first use otherwise) and kept in the settings. Every request
// to a pinned peer's plain address goes to its TLS port instead and must
// meet the pinned certificate; nothing is ever sent in clear to a peer
// that once spoke TLS, also not after its certificate changed.
class PeerTlsPins : public QObject
{
    Q_OBJECT

public:
    enum class State {
        Unknown, // not asked yet, or it did not answer
        Clear, // offers no TLS: spoken to in clear
        Encrypted, // pinned, the certificate as pinned
        Changed, // pinned, and it now names another certificate: refused
        Refused, // its proof does not match its password: refused
    };

    struct Identity
    {
        QString sha256; // the pinned certificate
        QString address; // plain IPv4:port where it was last learned
        quint16 tlsPort = 0;
        QString changedTo; // the certificate it names now, when not the pinned one
    };

    PeerTlsPins(SharePreferenceUtils& prefs, NodeCallContext ctx, QObject* parent = nullptr);

    // The clients' request interceptor.
    void route(HttpClientRequest& request) const;
    // Asks every peer of the list that this run has not yet asked at its
    // current address; not awaited, the answers arrive as changed().
    void learnAll(const QList<TransferNode>& peers);
    // Asks one peer at its address and settles its state.
    QCoro::Task<State> learn(TransferNode peer);

    // The pinned or refused node at a plain "http://IPv4:port" address;
    // "" for none.
    QString nodeAt(const QString& nodeAddress) const;
    State state(const QString& nodeUuid) const;
    std::optional<Identity> identity(const QString& nodeUuid) const;
    // The user takes the certificate a changed peer names now.
    bool acceptChanged(const QString& nodeUuid);

Q_SIGNALS:
    void changed(const QString& nodeUuid);

private:
    void setState(const QString& nodeUuid, State state);
    void pin(const QString& nodeUuid, Identity identity);
    bool save() const;

    SharePreferenceUtils& m_prefs;
    NodeCallContext m_ctx;
    QHash<QString, Identity> m_pins;
    // Peers whose proof failed, in memory only; their pin stays empty.
    QHash<QString, Identity> m_refused;
    QHash<QString, State> m_states;
    // Plain address → node id, for pinned and refused peers.
    QHash<QString, QString> m_byAddress;
    // Node id + address asked this run, or being asked.
    QSet<QString> m_asked;
};
