#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// AES-256-CBC with PKCS#7 padding and an all-zero IV, Base64 on the outside:
// the cipher every node uses for tokens, password lists and stored secrets.
// The zero IV is part of the wire format peers rely on.
namespace AesCbc {
// key must be 32 bytes. None on any failure, with the reason in *error.
std::optional<QString> encryptToBase64(const QByteArray& key, const QByteArray& plain, QString* error);
std::optional<QByteArray> decryptFromBase64(const QByteArray& key, const QString& base64, QString* error);
}
