/*
 * Derives the node's registry key from its installation id and a stored 32-byte secret. The first
 * key() call reads or makes the secret; later calls return the cached text.
 */
#include "vendor/registrynodekey.h"

#include "core/logutils.h"
#include "core/sharepreferenceutils.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

RegistryNodeKey::RegistryNodeKey(
    SharePreferenceUtils& prefs, DataProtectUtils storageCipher, QString installationId)
    : m_prefs(prefs)
    , m_storageCipher(std::move(storageCipher))
    , m_installationId(std::move(installationId))
{
}

QString RegistryNodeKey::key()
{
    if (!m_cached.isEmpty())
        return m_cached;
    QByteArray secret
        = QByteArray::fromHex(m_storageCipher.decryptText(m_prefs.getString(kSecretKey)).toLatin1());
    // Also true for empty or undecodable text, as fromHex() then yields another length.
    if (secret.size() != 32) {
        // A secret that cannot be read any more is replaced; the registry
        // then refuses this node's updates until its record is cleared.
        quint32 words[8];
        QRandomGenerator::system()->fillRange(words);
        secret = QByteArray(reinterpret_cast<const char*>(words), sizeof(words));
        // If storing fails, the key holds only as long as m_cached; a new object would make
        // another secret and thus another key.
        if (!m_prefs.setString(kSecretKey, m_storageCipher.encryptText(QString::fromLatin1(secret.toHex()))))
            LogUtils::e(QStringLiteral("registry node secret not stored"));
    }
    m_cached = QString::fromLatin1(
        QMessageAuthenticationCode::hash(m_installationId.toUtf8(), secret, QCryptographicHash::Sha256)
            .toHex());
    return m_cached;
}
