#pragma once

#include <QString>

#include <nlohmann/json.hpp>

// An error as peers and the UI see it: a numeric code, its text form and a
// user-facing message.
struct CommonError
{
    QString message;
    qint64 code = -1;
    QString strCode = QStringLiteral("-1");

    // strCode is the code as decimal text.
    static CommonError make(qint64 code, QString message);
    nlohmann::ordered_json toJson() const;
    bool operator==(const CommonError&) const = default;
};

// Shared codes and messages of the node protocol.
namespace CommonErrors {
inline constexpr qint64 kGeneric = -1;
inline constexpr qint64 kWrongPassword = 10000;
inline constexpr qint64 kNetworkUnavailable = 20000;
// Never on the wire: a connect that reached no node at all (refused, no
// route, no connection in time), as the caller's own finding.
inline constexpr qint64 kUnreachable = 20001;
inline const QString kInvalidParamsMsg = QStringLiteral("参数错误");
inline const QString kWrongPasswordMsg = QStringLiteral("密码错误");
inline const QString kNetworkUnavailableMsg = QStringLiteral("网络不可用");
inline const QString kResourceInitFailedMsg = QStringLiteral("资源初始化失败");

inline CommonError invalidParams()
{
    return CommonError::make(kGeneric, kInvalidParamsMsg);
}
inline CommonError wrongPassword()
{
    return CommonError::make(kWrongPassword, kWrongPasswordMsg);
}
inline CommonError networkUnavailable()
{
    return CommonError::make(kNetworkUnavailable, kNetworkUnavailableMsg);
}
}
