#include "server/nodecertificate.h"

#include "tests/support/testutils.h"

#include <QCryptographicHash>
#include <QFile>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <sys/stat.h>

namespace {
// The fingerprint the way a peer computes it: SHA-256 over the DER bytes
// inside the PEM armour.
QString derSha256(const QByteArray& pem)
{
    QByteArray body = pem;
    body.replace("-----BEGIN CERTIFICATE-----", "").replace("-----END CERTIFICATE-----", "");
    return QString::fromLatin1(QCryptographicHash::hash(
        QByteArray::fromBase64(body.simplified().replace(' ', "")), QCryptographicHash::Sha256)
                                   .toHex());
}

// Days from now until the certificate expires.
int daysLeft(const QByteArray& pem)
{
    BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    int days = -1;
    int seconds = 0;
    if (certificate)
        ASN1_TIME_diff(&days, &seconds, nullptr, X509_get0_notAfter(certificate));
    X509_free(certificate);
    BIO_free(bio);
    return days;
}
}

TEST(NodeCertificate, IsMadeOnceKeptPrivateAndReadBack)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    const std::optional<NodeCertificate> made = NodeCertificate::loadOrCreate(folder);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->sha256().size(), 64);
    EXPECT_EQ(made->sha256(), derSha256(made->certificatePem()));
    EXPECT_GE(daysLeft(made->certificatePem()), 20 * 365);

    struct stat key
    {
    };
    ASSERT_EQ(
        ::stat(QFile::encodeName(folder + QLatin1String(NodeCertificate::kKeyFile)).constData(), &key), 0);
    EXPECT_EQ(key.st_mode & 0777, 0600u);
    EXPECT_EQ(fileBytes(folder + QLatin1String(NodeCertificate::kCertificateFile)), made->certificatePem());

    // The next start keeps the identity its peers pinned.
    const std::optional<NodeCertificate> again = NodeCertificate::loadOrCreate(folder);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->sha256(), made->sha256());
}

TEST(NodeCertificate, ALostOrForeignHalfMakesANewPair)
{
    const std::optional<NodeCertificate> foreign = NodeCertificate::generate();
    ASSERT_TRUE(foreign);
    const struct
    {
        const char* name;
        QByteArray key; // written over the key file; empty: removed
    } cases[] = { { "key lost", {} }, { "key of another certificate", foreign->keyPem() },
        { "key garbled", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString folder = dir.path() + QLatin1Char('/');
        const std::optional<NodeCertificate> first = NodeCertificate::loadOrCreate(folder);
        ASSERT_TRUE(first);
        QFile key(folder + QLatin1String(NodeCertificate::kKeyFile));
        if (c.key.isEmpty()) {
            ASSERT_TRUE(key.remove());
        } else {
            ASSERT_TRUE(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
            key.write(c.key);
            key.close();
        }
        const std::optional<NodeCertificate> second = NodeCertificate::loadOrCreate(folder);
        ASSERT_TRUE(second);
        EXPECT_NE(second->sha256(), first->sha256());
        EXPECT_NE(second->sha256(), foreign->sha256());
        EXPECT_EQ(fileBytes(folder + QLatin1String(NodeCertificate::kKeyFile)), second->keyPem());
    }
}
