/*
 * Makes, stores and reloads the node's key and self-signed certificate with OpenSSL. loadOrCreate
 * first tries the two files through fromPem; if that fails, generate makes a new pair and both
 * files are written. A generated pair goes through fromPem too, so loaded and new pairs pass the
 * same match check and get their fingerprint the same way.
 */
#include "server/nodecertificate.h"

#include "core/logutils.h"
#include "core/savefileutils.h"

#include <QFile>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace {
// 20 years of 365 days plus five leap days, 7305 days.
constexpr long kValidDays = 20 * 365 + 5;

template <typename T, void (*Free)(T*)> struct Deleter
{
    void operator()(T* p) const { Free(p); }
};
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;

QString opensslError(const char* what)
{
    char text[256] = {};
    // ERR_get_error takes the oldest entry off this thread's error queue; the _n form cuts the
    // text to fit the buffer, terminating zero included.
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLatin1(text));
}

QByteArray bioBytes(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // Copies the bytes, since the memory belongs to the BIO and goes with it.
    return QByteArray(data, size);
}

X509Ptr readCertificate(const QByteArray& pem)
{
    // The BIO reads the PEM in place, so the bytes must outlive it.
    BioPtr bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    return X509Ptr(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing file gives empty bytes, which fromPem rejects just as it does a damaged file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}

std::optional<NodeCertificate> NodeCertificate::fromPem(QByteArray keyPem, QByteArray certificatePem)
{
    BioPtr keyBio(BIO_new_mem_buf(keyPem.constData(), int(keyPem.size())));
    KeyPtr key(keyBio ? PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr) : nullptr);
    X509Ptr certificate = readCertificate(certificatePem);
    if (!key || !certificate || X509_check_private_key(certificate.get(), key.get()) != 1) {
        // Without this the old error would stay queued and opensslError could report it for a
        // later, unrelated failure, such as one in the generate call that follows in loadOrCreate.
        ERR_clear_error();
        return std::nullopt;
    }
    NodeCertificate result;
    // Must come before the moves below, which take the PEM bytes away.
    result.m_sha256 = fingerprintOf(certificatePem);
    result.m_keyPem = std::move(keyPem);
    result.m_certificatePem = std::move(certificatePem);
    return result;
}

QString NodeCertificate::fingerprintOf(const QByteArray& certificatePem)
{
    const X509Ptr certificate = readCertificate(certificatePem);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The digest covers the encoded certificate and not the PEM text, so other line breaks in the
    // file give the same fingerprint. Its 32 bytes become 64 hex digits.
    if (!certificate || X509_digest(certificate.get(), EVP_sha256(), digest, &length) != 1) {
        ERR_clear_error();
        return {};
    }
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

std::optional<NodeCertificate> NodeCertificate::generate(QString* error)
{
    const auto fail = [error](const char* what) -> std::optional<NodeCertificate> {
        if (error)
            *error = opensslError(what);
        return std::nullopt;
    };
    KeyPtr key(EVP_EC_gen("P-256"));
    if (!key)
        return fail("key generation");
    X509Ptr certificate(X509_new());
    if (!certificate)
        return fail("certificate");
    X509_set_version(certificate.get(), X509_VERSION_3);
    // A random serial: a remade certificate must not look like the old one
    // to a browser that kept an exception for it.
    ASN1_INTEGER* serial = X509_get_serialNumber(certificate.get());
    BIGNUM* random = BN_new();
    BN_rand(random, 64, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
    BN_to_ASN1_INTEGER(random, serial);
    BN_free(random);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0);
    X509_time_adj_ex(X509_getm_notAfter(certificate.get()), int(kValidDays), 0, nullptr);
    // This is the certificate's own name object, so the entry added to it needs no separate call
    // to set the subject.
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Wharfline node"), -1, -1, 0);
    // Issuer equal to subject marks the certificate as self-signed. Like the other fields, it must
    // be set before X509_sign, whose signature covers it.
    X509_set_issuer_name(certificate.get(), name);
    // X509_sign returns the signature's size on success, hence the test against 0 and not 1.
    if (X509_set_pubkey(certificate.get(), key.get()) != 1
        || X509_sign(certificate.get(), key.get(), EVP_sha256()) <= 0)
        return fail("certificate signature");

    BioPtr keyBio(BIO_new(BIO_s_mem()));
    BioPtr certificateBio(BIO_new(BIO_s_mem()));
    // The key is written without a cipher, so fromPem can read it back without a passphrase.
    if (!keyBio || !certificateBio
        || PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1
        || PEM_write_bio_X509(certificateBio.get(), certificate.get()) != 1)
        return fail("PEM encoding");
    return fromPem(bioBytes(keyBio.get()), bioBytes(certificateBio.get()));
}

std::optional<NodeCertificate> NodeCertificate::loadOrCreate(const QString& folder, QString* error)
{
    const QString keyPath = folder + QLatin1String(kKeyFile);
    const QString certificatePath = folder + QLatin1String(kCertificateFile);
    if (std::optional<NodeCertificate> kept = fromPem(readFile(keyPath), readFile(certificatePath)))
        return kept;
    // With neither file there, this is an ordinary first start and nothing is logged.
    if (QFile::exists(keyPath) || QFile::exists(certificatePath))
        LogUtils::e(QStringLiteral("the node certificate is unreadable; a new one is made"));
    std::optional<NodeCertificate> made = generate(error);
    if (!made)
        return std::nullopt;
    // The key first: a certificate without its key would be remade anyway.
    if (!SaveFileUtils::replaceWhole(
            keyPath, made->keyPem(), error, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || !SaveFileUtils::replaceWhole(certificatePath, made->certificatePem(), error))
        return std::nullopt;
    return made;
}
