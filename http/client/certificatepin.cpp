#include "http/client/certificatepin.h"

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

CertificatePin::CertificatePin(CURL* easy, QByteArray sha256Hex)
    : m_easy(easy)
    , m_sha256Hex(std::move(sha256Hex))
{
}

bool CertificatePin::matches(const void* certificate) const
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!certificate || m_sha256Hex.isEmpty()
        || X509_digest(static_cast<const X509*>(certificate), EVP_sha256(), digest, &length) != 1)
        return false;
    return QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex() == m_sha256Hex;
}

// Replaces the chain check: the peer's own certificate is the whole
// answer, whatever it was signed with.
int CertificatePin::verifyHandshake(X509_STORE_CTX* store, void* self)
{
    auto* pin = static_cast<CertificatePin*>(self);
    if (pin->matches(X509_STORE_CTX_get0_cert(store)))
        return 1;
    pin->m_refused = true;
    X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
    return 0;
}

CURLcode CertificatePin::configureContext(CURL*, void* context, void* self)
{
    auto* ssl = static_cast<SSL_CTX*>(context);
    // Without VERIFY_PEER a failed check would not stop the handshake. The
    // context belongs to this one connection, whose handshake the transfer
    // awaits; a later transfer on it is checked before its request.
    SSL_CTX_set_verify(ssl, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_cert_verify_callback(ssl, &CertificatePin::verifyHandshake, self);
    return CURLE_OK;
}

int CertificatePin::checkBeforeRequest(void* self, char*, char*, int, int)
{
    auto* pin = static_cast<CertificatePin*>(self);
    const curl_tlssessioninfo* session = nullptr;
    if (curl_easy_getinfo(pin->m_easy, CURLINFO_TLS_SSL_PTR, &session) != CURLE_OK || !session
        || session->backend != CURLSSLBACKEND_OPENSSL || !session->internals) {
        pin->m_refused = true;
        return CURL_PREREQFUNC_ABORT;
    }
    if (pin->matches(SSL_get0_peer_certificate(static_cast<SSL*>(session->internals))))
        return CURL_PREREQFUNC_OK;
    pin->m_refused = true;
    return CURL_PREREQFUNC_ABORT;
}

bool CertificatePin::apply()
{
    // curl's own checks are off: the callbacks decide, and no system
    // authority store is needed.
    curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(m_easy, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(m_easy, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_3));
    curl_easy_setopt(m_easy, CURLOPT_PREREQFUNCTION, &CertificatePin::checkBeforeRequest);
    curl_easy_setopt(m_easy, CURLOPT_PREREQDATA, this);
    return curl_easy_setopt(m_easy, CURLOPT_SSL_CTX_FUNCTION, &CertificatePin::configureContext) == CURLE_OK
        && curl_easy_setopt(m_easy, CURLOPT_SSL_CTX_DATA, this) == CURLE_OK;
}
