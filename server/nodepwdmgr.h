#pragma once

#include "core/comexeresult.h"
#include "server/dataprotectutils.h"

#include <QString>

#include <nlohmann/json.hpp>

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
    void setPwd(const QString& pwd);
    void savePwd();
    QString ownPwd() const { return m_ownPwd; }
    QString getNodePwd(const QString& nodeUuid) const;

    // The password cipher: key = password padded with "0" / cut to 32
    // characters, as UTF-8; "" on failure (a key that is not 32 bytes).
    static QString encryptText(const QString& password, const QString& plain);
    static QString decryptText(const QString& password, const QString& cipher);

    nlohmann::ordered_json genConnectAuth(const QString& peerPassword) const;
    ComExeResult<QString> checkConnectAuth(const TransferNode& peer, const nlohmann::ordered_json& token);
    nlohmann::ordered_json genReqApiAuth(const QString& nodeUuid) const;
    ComExeResult<QString> checkReqApiAuth(const nlohmann::ordered_json& token) const;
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
    QString m_ownPwd;
    // nodeUuid → password, in the order learned; memory only.
    nlohmann::ordered_json m_pwdMap = nlohmann::ordered_json::object();
};
