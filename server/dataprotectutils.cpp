/*
 * Converts text to UTF-8 and runs it through AesCbc with the one storage key; decryptText answers
 * the same empty string for a failure as for an encrypted empty text.
 */
#include "server/dataprotectutils.h"

#include "core/logutils.h"
#include "server/aescbc.h"

QString DataProtectUtils::encryptText(const QString& plain) const
{
    QString error;
    const auto cipher = AesCbc::encryptToBase64(m_storageKey.toUtf8(), plain.toUtf8(), &error);
    if (!cipher) {
        LogUtils::e(error);
        return {};
    }
    return *cipher;
}

QString DataProtectUtils::decryptText(const QString& cipher) const
{
    QString error;
    const auto plain = AesCbc::decryptFromBase64(m_storageKey.toUtf8(), cipher, &error);
    if (!plain) {
        LogUtils::e(error);
        return {};
    }
    return QString::fromUtf8(*plain);
}
