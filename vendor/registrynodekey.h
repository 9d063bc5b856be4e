#pragma once

#include "server/dataprotectutils.h"

#include <QString>

class SharePreferenceUtils;

// The proof that a registry record belongs to this node: an HMAC of the
// node's id under a random secret that never leaves this machine. The
// registry keeps only a digest of the key, so another machine on the
// network cannot move this node's record to its own address.
class RegistryNodeKey
{
public:
    RegistryNodeKey(SharePreferenceUtils& prefs, DataProtectUtils storageCipher, QString installationId);

    // 64 lower-case hex digits; the secret is made and stored (encrypted)
    // on first use.
    QString key();

    inline static const QString kSecretKey = QStringLiteral("registry_node_secret");

private:
    SharePreferenceUtils& m_prefs;
    DataProtectUtils m_storageCipher;
    QString m_installationId;
    QString m_cached;
};
