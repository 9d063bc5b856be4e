/*
 * Builds errors and renders them as JSON, where ordered_json keeps the keys in the order assigned
 * below.
 */
#include "core/commonerror.h"

CommonError CommonError::make(qint64 code, QString message)
{
    return CommonError { std::move(message), code, QString::number(code) };
}

nlohmann::ordered_json CommonError::toJson() const
{
    nlohmann::ordered_json json;
    json["code"] = code;
    json["strCode"] = strCode.toStdString();
    json["message"] = message.toStdString();
    return json;
}
