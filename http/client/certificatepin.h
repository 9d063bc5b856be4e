#pragma once

#include <QByteArray>

#include <curl/curl.h>

// Holds one transfer to one certificate, named by the lower-case hex of the
// SHA-256 of its DER form, instead of the system's authorities: peers on
// the local network present certificates of their own making. An empty pin
// matches no certificate. Lives as long as its transfer.
class CertificatePin
{
public:
    CertificatePin(CURL* easy, QByteArray sha256Hex);
    CertificatePin(const CertificatePin&) = delete;
    CertificatePin& operator=(const CertificatePin&) = delete;

    // Configures the handle to speak TLS 1.3 and to refuse any other
    // certificate: during the handshake of a new connection, and before
    // the request goes out on a kept one (curl reuses a connection without
    // regard to the pin it was made under). False when curl's TLS library
    // is not OpenSSL.
    bool apply();
    // The request was stopped because the connection's certificate is not
    // the pinned one.
    bool refused() const { return m_refused; }

private:
    bool matches(const void* certificate) const;
    static int verifyHandshake(struct x509_store_ctx_st* store, void* self);
    static CURLcode configureContext(CURL*, void* context, void* self);
    static int checkBeforeRequest(void* self, char*, char*, int, int);

    CURL* m_easy;
    QByteArray m_sha256Hex;
    bool m_refused = false;
};
