/*
 * Keeps this node's password and those of its peers, and builds and checks the tokens nodes send
 * each other. A token holds a timestamp in the clear and again inside data encrypted with the
 * receiver's password; the receiver decrypts with its own password and compares the two. A connect
 * token also carries the sender's password, which goes into m_pwdMap and later serves as the key
 * for requests to that node. init loads the stored password, so it comes before the other calls.
 */
#include "server/nodepwdmgr.h"

#include "core/jsonutils.h"
#include "core/logutils.h"
#include "core/sharepreferenceutils.h"
#include "platform/clock.h"
#include "server/aescbc.h"
#include "server/transfernode.h"

#include <QMessageAuthenticationCode>

#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <qcoro/qcorotimer.h>

#include <chrono>

namespace {
constexpr const char* kTs = "ts";
constexpr const char* kData = "data";
constexpr const char* kPwd = "pwd";
constexpr qsizetype kKeyLength = 32;

// Makes an AES key of 32 characters: "abc" gets 29 zeros appended, and anything after the 32nd
// character is cut off and has no effect. Both nodes must derive it the same way.
QByteArray passwordKey(const QString& password)
{
    QString key = password.left(kKeyLength);
    while (key.size() < kKeyLength)
        key += QLatin1Char('0');
    return key.toUtf8();
}

// Separates the proof's key from the token key it comes from.
constexpr char kTlsProofInfo[] = "wharfline tls identity proof";

QByteArray hkdfSha256(const QByteArray& secret, const QByteArray& info)
{
    QByteArray key(32, Qt::Uninitialized);
    size_t length = size_t(key.size());
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr);
    // The chain stops at the first failing step, and the caller then gets an empty key. Freeing a
    // null context is allowed, so one free covers each outcome.
    const bool ok = ctx && EVP_PKEY_derive_init(ctx) > 0 && EVP_PKEY_CTX_set_hkdf_md(ctx, EVP_sha256()) > 0
        && EVP_PKEY_CTX_set1_hkdf_key(
               ctx, reinterpret_cast<const unsigned char*>(secret.constData()), int(secret.size()))
            > 0
        && EVP_PKEY_CTX_add1_hkdf_info(
               ctx, reinterpret_cast<const unsigned char*>(info.constData()), int(info.size()))
            > 0
        && EVP_PKEY_derive(ctx, reinterpret_cast<unsigned char*>(key.data()), &length) > 0;
    EVP_PKEY_CTX_free(ctx);
    return ok ? key : QByteArray();
}

// Token fields come from other nodes and may have any type; a wrong one gives none, where get
// would throw.
std::optional<QString> textAt(const nlohmann::ordered_json& json, const char* key)
{
    if (!json.is_object())
        return std::nullopt;
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

nlohmann::ordered_json parseObject(const QString& text)
{
    const std::string bytes = text.toStdString();
    return JsonUtils::parse(bytes);
}
}

NodePwdMgr::NodePwdMgr(
    SharePreferenceUtils& prefs, const Clock& clock, DataProtectUtils storageCipher, OwnUuid ownUuid)
    : m_prefs(prefs)
    , m_clock(clock)
    , m_storageCipher(std::move(storageCipher))
    , m_ownUuid(std::move(ownUuid))
    , m_throttle(clock)
{
}

void NodePwdMgr::init()
{
    const QString stored = m_prefs.getString(SettingsKeys::kNodePwd);
    m_ownPwd = stored.isEmpty() ? QString() : m_storageCipher.decryptText(stored);
}

bool NodePwdMgr::setPwd(const QString& pwd)
{
    if (!isUsablePassword(pwd)) {
        LogUtils::e(QStringLiteral("setPwd: password with characters outside ASCII refused"));
        return false;
    }
    m_ownPwd = pwd;
    savePwd();
    return true;
}

bool NodePwdMgr::isUsablePassword(const QString& pwd)
{
    // Printable ASCII takes one byte per character in UTF-8, so the 32 characters of passwordKey
    // are also 32 bytes. An empty password passes, and savePwd then stores an empty setting.
    for (const QChar c : pwd) {
        if (c.unicode() > 0x7e || c.unicode() < 0x20)
            return false;
    }
    return true;
}

void NodePwdMgr::savePwd()
{
    const QString stored = m_ownPwd.isEmpty() ? QString() : m_storageCipher.encryptText(m_ownPwd);
    // An empty result here means the encryption failed. Writing it would erase the stored
    // password, so the old setting stays.
    if (!m_ownPwd.isEmpty() && stored.isEmpty()) {
        LogUtils::e(QStringLiteral("save pwd cannot encrypt"));
        return;
    }
    if (!m_prefs.setString(SettingsKeys::kNodePwd, stored))
        LogUtils::e(QStringLiteral("save pwd cannot write settings"));
}

QString NodePwdMgr::tlsProof(const QString& password, const QString& sha256, const QString& nodeUuid)
{
    if (password.isEmpty())
        return {};
    const QByteArray tokenKey = passwordKey(password);
    // The password given here need not have passed isUsablePassword: 31 ASCII characters and one é
    // make 33 bytes, and no proof is made.
    if (tokenKey.size() != kKeyLength)
        return {};
    const QByteArray key = hkdfSha256(tokenKey, QByteArrayLiteral(kTlsProofInfo));
    if (key.isEmpty())
        return {};
    // The HMAC covers the fingerprint followed directly by the uuid, so the side that compares
    // proofs must join them in this order and with the same letter case.
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash((sha256 + nodeUuid).toUtf8(), key, QCryptographicHash::Sha256)
            .toHex());
}

QString NodePwdMgr::getNodePwd(const QString& nodeUuid) const
{
    return textAt(m_pwdMap, nodeUuid.toStdString().c_str()).value_or(QString());
}

QString NodePwdMgr::encryptText(const QString& password, const QString& plain)
{
    QString error;
    const auto cipher = AesCbc::encryptToBase64(passwordKey(password), plain.toUtf8(), &error);
    if (!cipher) {
        LogUtils::e(error);
        return {};
    }
    return *cipher;
}

QString NodePwdMgr::decryptText(const QString& password, const QString& cipher)
{
    QString error;
    const auto plain = AesCbc::decryptFromBase64(passwordKey(password), cipher, &error);
    if (!plain) {
        LogUtils::e(error);
        return {};
    }
    return QString::fromUtf8(*plain);
}

QString NodePwdMgr::nowText() const
{
    return QString::number(m_clock.nowMs());
}

// The caller passes the ts it has already put into inner; the two must be the same text, or the
// receiver refuses the token.
nlohmann::ordered_json NodePwdMgr::makeToken(
    const QString& key, nlohmann::ordered_json inner, const QString& ts) const
{
    nlohmann::ordered_json token;
    token[kTs] = ts.toStdString();
    token[kData] = encryptText(key, QString::fromStdString(inner.dump())).toStdString();
    return token;
}

nlohmann::ordered_json NodePwdMgr::genConnectAuth(const QString& peerPassword) const
{
    const QString ts = nowText();
    nlohmann::ordered_json inner;
    inner[kTs] = ts.toStdString();
    inner[kPwd] = m_ownPwd.toStdString();
    return makeToken(peerPassword, std::move(inner), ts);
}

ComExeResult<QString> NodePwdMgr::checkConnectAuth(
    const TransferNode& peer, const nlohmann::ordered_json& token)
{
    const auto ts = textAt(token, kTs);
    const auto data = textAt(token, kData);
    // A token without its fields is a malformed request; failures after this point count as a
    // wrong password.
    if (!ts || !data) {
        LogUtils::e(QStringLiteral("connect token without ts or data"));
        return ComExeResult<QString>::error(CommonErrors::invalidParams());
    }
    const QString plain = decryptText(m_ownPwd, *data);
    if (plain.isEmpty())
        return ComExeResult<QString>::error(CommonErrors::wrongPassword());
    const auto inner = parseObject(plain);
    const auto innerTs = textAt(inner, kTs);
    const auto innerPwd = textAt(inner, kPwd);
    // A wrong key can by chance leave valid padding and yield garbage, so the text must also parse
    // and repeat the outer ts.
    if (!innerTs || !innerPwd || *innerTs != *ts)
        return ComExeResult<QString>::error(CommonErrors::wrongPassword());
    // Stored only after the check has passed, so a refused token cannot replace a password already
    // known for this peer.
    m_pwdMap[peer.nodeUuid.toStdString()] = innerPwd->toStdString();
    return ComExeResult<QString>::ok(QString());
}

nlohmann::ordered_json NodePwdMgr::genReqApiAuth(const QString& nodeUuid) const
{
    const QString ts = nowText();
    // The own entry in m_pwdMap is refreshed only by getEncryptPwdList and may be missing or old,
    // so a call to this node itself uses m_ownPwd.
    const QString key = nodeUuid == m_ownUuid() ? m_ownPwd : getNodePwd(nodeUuid);
    nlohmann::ordered_json inner;
    inner[kTs] = ts.toStdString();
    return makeToken(key, std::move(inner), ts);
}

// Needs no password inside the data, unlike a connect token, and stores nothing.
ComExeResult<QString> NodePwdMgr::checkReqApiAuth(const nlohmann::ordered_json& token) const
{
    const auto ts = textAt(token, kTs);
    const auto data = textAt(token, kData);
    if (!ts || !data)
        return ComExeResult<QString>::error(CommonErrors::invalidParams());
    const QString plain = decryptText(m_ownPwd, *data);
    const auto innerTs = plain.isEmpty() ? std::nullopt : textAt(parseObject(plain), kTs);
    if (!innerTs || *innerTs != *ts)
        return ComExeResult<QString>::error(CommonErrors::wrongPassword());
    return ComExeResult<QString>::ok(QString());
}

// The arguments are taken by value because the coroutine may sleep longer than the caller's
// objects live.
QCoro::Task<ComExeResult<QString>> NodePwdMgr::verifyConnectAuth(
    QHostAddress from, TransferNode peer, nlohmann::ordered_json token)
{
    ComExeResult<QString> check = checkConnectAuth(peer, token);
    if (!check.isSuccess())
        co_await holdBackFailure(from);
    co_return check;
}

QCoro::Task<ComExeResult<QString>> NodePwdMgr::verifyReqApiAuth(
    QHostAddress from, nlohmann::ordered_json token)
{
    ComExeResult<QString> check = checkReqApiAuth(token);
    if (!check.isSuccess())
        co_await holdBackFailure(from);
    co_return check;
}

QCoro::Task<> NodePwdMgr::holdBackFailure(QHostAddress from)
{
    // Call this once per failure, as it both counts the failure and answers the delay.
    const int delayMs = m_throttle.onFailure(from);
    if (delayMs > 0) {
        LogUtils::d(
            QStringLiteral("wrong tokens from %1: answer held back %2 ms").arg(from.toString()).arg(delayMs));
        // Suspends this answer alone; the event loop goes on serving other requests.
        co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
    }
}

QString NodePwdMgr::getEncryptPwdList(const QString& peerUuid)
{
    // Brings the own entry up to date first, as setPwd does not touch the map.
    m_pwdMap[m_ownUuid().toStdString()] = m_ownPwd.toStdString();
    // Without an own password the list holds just this node's empty entry, and the peers'
    // passwords stay out of it.
    if (m_ownPwd.isEmpty()) {
        nlohmann::ordered_json own;
        own[m_ownUuid().toStdString()] = "";
        return encryptText(getNodePwd(peerUuid), QString::fromStdString(own.dump()));
    }
    return encryptText(getNodePwd(peerUuid), QString::fromStdString(m_pwdMap.dump()));
}

void NodePwdMgr::updateSyncNodePwd(const QString& pList)
{
    // The sender encrypted the list with this node's password, as getEncryptPwdList does for its
    // peer. A failed decryption gives an empty text, which is no object and ends below.
    const QString plain = decryptText(m_ownPwd, pList);
    const auto map = parseObject(plain);
    if (!map.is_object()) {
        LogUtils::e(QStringLiteral("updateSyncNodePwd : not a password list"));
        return;
    }
    // Merges into the map: nodes the list does not name keep their password. A bad entry ends the
    // merge, but earlier ones stay: {"a":"x","b":1,"c":"y"} stores a and never reaches c.
    for (const auto& [uuid, pwd] : map.items()) {
        if (!pwd.is_string()) {
            LogUtils::e(QStringLiteral("updateSyncNodePwd : password is not a text"));
            return;
        }
        m_pwdMap[uuid] = pwd;
    }
}
