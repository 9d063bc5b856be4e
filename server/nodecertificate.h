#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// This node's TLS identity: an ECDSA P-256 key and a self-signed
// certificate made at the first start and kept in the data folder. Peers
// pin it by the SHA-256 of the certificate, so it must outlive updates and
// restarts: it is valid for 20 years and only remade when a file is lost
// or unreadable.
class NodeCertificate
{
public:
    static constexpr const char* kKeyFile = "node-tls.key";
    static constexpr const char* kCertificateFile = "node-tls.crt";

    // The pair in `folder` (with a trailing "/"), made and written first
    // when it is missing or the two do not belong together. The key file is
    // readable by the user alone. None, with the reason in *error, when a
    // new pair cannot be made or written.
    static std::optional<NodeCertificate> loadOrCreate(const QString& folder, QString* error = nullptr);
    // A fresh pair, not written anywhere.
    static std::optional<NodeCertificate> generate(QString* error = nullptr);
    // Lower-case hex of the SHA-256 of the certificate's DER form; "" when
    // the PEM holds no certificate.
    static QString fingerprintOf(const QByteArray& certificatePem);

    const QByteArray& keyPem() const { return m_keyPem; }
    const QByteArray& certificatePem() const { return m_certificatePem; }
    const QString& sha256() const { return m_sha256; }

private:
    // None unless the key is the certificate's.
    static std::optional<NodeCertificate> fromPem(QByteArray keyPem, QByteArray certificatePem);

    QByteArray m_keyPem;
    QByteArray m_certificatePem;
    QString m_sha256;
};
