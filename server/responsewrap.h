#pragma once

#include "core/commonerror.h"
#include "http/server/httpresponse.h"

#include <QString>

#include <nlohmann/json.hpp>

// The envelope every node route answers: HTTP 200 with the JSON object
// {"code", "message", "data"} in that order. Code 200 is success; any other
// code is a failure whose message the peer shows to its user.
class ResponseWrap
{
public:
    static constexpr qint64 kSuccessCode = 200;
    static constexpr const char* kContentType = "application/json;charset=utf-8";

    qint64 code() const { return m_code; }
    const QString& message() const { return m_message; }
    const nlohmann::ordered_json& data() const { return m_data; }
    void setCode(qint64 code) { m_code = code; }
    void setMessage(QString message) { m_message = std::move(message); }
    void setData(nlohmann::ordered_json data) { m_data = std::move(data); }

    // Code -1 with that message; data is left as it was.
    void setErrorMsg(QString message);
    // The error's message, then its code.
    void setError(const CommonError& error);

    nlohmann::ordered_json toJson() const;
    HttpResponse getRes() const;
    // The envelope's text up to its data value; the data's JSON text and
    // kTextAfterData complete it. For data that is already serialised (a
    // listing of many entries), which then needs no parsing or copying.
    QByteArray textBeforeData() const;
    static constexpr const char* kTextAfterData = "}";

private:
    qint64 m_code = kSuccessCode;
    QString m_message;
    nlohmann::ordered_json m_data = "";
};
