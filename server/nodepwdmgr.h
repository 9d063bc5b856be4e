#pragma once

#include "core/comexeresult.h"
#include "server/auththrottle.h"
#include "server/dataprotectutils.h"

#include <QHostAddress>
#include <QString>

#include <nlohmann/json.hpp>

#include <qcoro/qcorotask.h>

#include <functional>

class Clock;
class SharePreferenceUtils;
struct TransferNode;

// This node's connection password, the passwords learned from other nodes,
// and the tokens that protected routes require.
class NodePwdMgr
{
public:
    using OwnUuid = std::function<QString()>;

    NodePwdMgr(
        SharePreferenceUtils& prefs, const Clock& clock, DataProtectUtils storageCipher, OwnUuid ownUuid);

    // Loads the stored password; one that cannot be decrypted means none.
    void init();
    // False, changing nothing, for a password isUsablePassword refuses.
    bool setPwd(const QString& pwd);
    // The cipher's key is the password's UTF-8 bytes cut or padded to 32
    // characters; a character outside ASCII takes more than one byte, so no
    // peer could ever build a token for such a password.
    static bool isUsablePassword(const QString& pwd);
    inline static const QString kUnusablePasswordMsg = QStringLiteral("密码只能包含英文字母、数字和英文符号");
    void savePwd();
    QString ownPwd() const { return m_ownPwd; }
    QString getNodePwd(const QString& nodeUuid) const;

    // The password cipher: key = password padded with "0" / cut to 32
    // characters, as UTF-8; "" on failure (a key that is not 32 bytes).
    static QString encryptText(const QString& password, const QString& plain);
    static QString decryptText(const QString& password, const QString& cipher);

    // Binds a TLS certificate (its SHA-256 as lower-case hex) to a node id
    // under a key only the node's password holders can derive: HKDF-SHA256
    // from the token key, then HMAC-SHA256 over fingerprint + id, as
    // lower-case hex. "" for no password or an unusable one.
    static QString tlsProof(const QString& password, const QString& sha256, const QString& nodeUuid);

    nlohmann::ordered_json genConnectAuth(const QString& peerPassword) const;
    ComExeResult<QString> checkConnectAuth(const TransferNode& peer, const nlohmann::ordered_json& token);
    nlohmann::ordered_json genReqApiAuth(const QString& nodeUuid) const;
    ComExeResult<QString> checkReqApiAuth(const nlohmann::ordered_json& token) const;
    // The checks above for a request that came from `from`; a failure is
    // answered only after the throttle's delay for that address.
    QCoro::Task<ComExeResult<QString>> verifyConnectAuth(
        QHostAddress from, TransferNode peer, nlohmann::ordered_json token);
    QCoro::Task<ComExeResult<QString>> verifyReqApiAuth(QHostAddress from, nlohmann::ordered_json token);
    // For any other failed password check of a request from `from`.
    QCoro::Task<> holdBackFailure(QHostAddress from);
    // A node without a password lists only itself: anyone may connect to
    // it, so the passwords it learned from protected nodes stay here.
    QString getEncryptPwdList(const QString& peerUuid);
    void updateSyncNodePwd(const QString& pList);

private:
    nlohmann::ordered_json makeToken(
        const QString& key, nlohmann::ordered_json inner, const QString& ts) const;
    QString nowText() const;

    SharePreferenceUtils& m_prefs;
    const Clock& m_clock;
    DataProtectUtils m_storageCipher;
    OwnUuid m_ownUuid;
    AuthThrottle m_throttle;
    QString m_ownPwd;
    // nodeUuid → password, in the order learned; memory only.
    nlohmann::ordered_json m_pwdMap = nlohmann::ordered_json::object();
};
