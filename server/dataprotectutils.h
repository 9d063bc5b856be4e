#pragma once

#include <QString>

// Encrypts small files and settings with the storage key of the build
// configuration; "" on any failure (logged without the secret).
class DataProtectUtils
{
public:
    explicit DataProtectUtils(QString storageKey)
        : m_storageKey(std::move(storageKey))
    {
    }
    QString encryptText(const QString& plain) const;
    QString decryptText(const QString& cipher) const;

private:
    QString m_storageKey;
};
