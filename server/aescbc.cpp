/*
 * Runs AES-256-CBC through OpenSSL, with the ciphertext carried as Base64. Both public functions
 * share run(): encryption encodes its output, decryption decodes its input first. A failure gives
 * nullopt and writes the reason to *error, which must not be null.
 */
#include "server/aescbc.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>

namespace {
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

QString opensslError(const char* what)
{
    // Takes the oldest queued error; the queue is then emptied so that a later failure does not
    // report a stale one.
    const unsigned long code = ERR_get_error();
    char buffer[256] = {};
    if (code)
        ERR_error_string_n(code, buffer, sizeof buffer);
    ERR_clear_error();
    return QString::fromLatin1(what)
        + (code ? QStringLiteral(": ") + QString::fromLatin1(buffer) : QString());
}

std::optional<QByteArray> run(bool encrypt, const QByteArray& key, const QByteArray& input, QString* error)
{
    // OpenSSL is given only a pointer and reads 32 bytes from it, so a shorter key would be read
    // past its end.
    if (key.size() != 32) {
        *error = QStringLiteral("key must be 32 bytes, got %1").arg(key.size());
        return std::nullopt;
    }
    static const unsigned char iv[16] = {};
    // Fetched once: handing OpenSSL 3 the built-in cipher makes it look the
    // implementation up in its provider tables on every init, and tokens are
    // made and checked for every sync.
    static const std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> cipher(
        EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr), &EVP_CIPHER_free);
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx || !cipher
        || EVP_CipherInit_ex(ctx.get(), cipher.get(), nullptr,
               reinterpret_cast<const unsigned char*>(key.constData()), iv, encrypt ? 1 : 0)
            != 1) {
        *error = opensslError("cipher init failed");
        return std::nullopt;
    }
    // Padding adds 1 to 16 bytes, so 32 spare ones are enough: 16 bytes of plain text become 32 in
    // a buffer of 48.
    QByteArray output(input.size() + 32, Qt::Uninitialized);
    int written = 0;
    int finalWritten = 0;
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    // Final handles the last block with its padding. When decrypting it fails on bad padding,
    // which is how a wrong key usually shows.
    if (EVP_CipherUpdate(ctx.get(), out, &written, reinterpret_cast<const unsigned char*>(input.constData()),
            int(input.size()))
            != 1
        || EVP_CipherFinal_ex(ctx.get(), out + written, &finalWritten) != 1) {
        *error = opensslError(encrypt ? "encrypt failed" : "decrypt failed");
        return std::nullopt;
    }
    output.resize(written + finalWritten);
    return output;
}
}

namespace AesCbc {
std::optional<QString> encryptToBase64(const QByteArray& key, const QByteArray& plain, QString* error)
{
    const auto cipher = run(true, key, plain, error);
    if (!cipher)
        return std::nullopt;
    return QString::fromLatin1(cipher->toBase64());
}

std::optional<QByteArray> decryptFromBase64(const QByteArray& key, const QString& base64, QString* error)
{
    // toLatin1() turns characters outside Latin-1 into question marks, which the strict decoding
    // then refuses.
    const auto decoded
        = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Empty text decodes without an error, so it needs its own test.
    if (!decoded || base64.isEmpty()) {
        *error = QStringLiteral("bad base64");
        return std::nullopt;
    }
    return run(false, key, *decoded, error);
}
}
