/*
 * Hashes pieces through one OpenSSL context; m_ok turns true only if setup worked, and once a step
 * fails the later ones are skipped.
 */
#include "files/sha256stream.h"

#include <openssl/evp.h>

void Sha256Stream::Free::operator()(evp_md_ctx_st* ctx) const
{
    EVP_MD_CTX_free(ctx);
}

Sha256Stream::Sha256Stream()
    : m_ctx(EVP_MD_CTX_new())
{
    m_ok = m_ctx && EVP_DigestInit_ex(m_ctx.get(), EVP_sha256(), nullptr) == 1;
}

Sha256Stream::~Sha256Stream() = default;

bool Sha256Stream::add(const char* data, qint64 size)
{
    m_ok = m_ok && EVP_DigestUpdate(m_ctx.get(), data, size_t(size)) == 1;
    return m_ok;
}

QByteArray Sha256Stream::hexDigest()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    m_ok = m_ok && EVP_DigestFinal_ex(m_ctx.get(), digest, &length) == 1;
    if (!m_ok)
        return {};
    // The context is finalised: later add calls return false and a second hexDigest returns "".
    m_ok = false;
    return QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex();
}
