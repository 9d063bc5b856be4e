/*
 * Builds the answer envelope, either whole or as an opening that stops exactly where the data
 * value belongs.
 */
#include "server/responsewrap.h"

void ResponseWrap::setErrorMsg(QString message)
{
    m_code = CommonErrors::kGeneric;
    m_message = std::move(message);
}

void ResponseWrap::setError(const CommonError& error)
{
    // This also sets the generic code, so the error's own code has to be assigned afterwards.
    setErrorMsg(error.message);
    m_code = error.code;
}

nlohmann::ordered_json ResponseWrap::toJson() const
{
    nlohmann::ordered_json json;
    json["code"] = m_code;
    json["message"] = m_message.toStdString();
    json["data"] = m_data;
    return json;
}

HttpResponse ResponseWrap::getRes() const
{
    const std::string body = toJson().dump();
    return HttpResponse::json(QByteArray(body.data(), qsizetype(body.size())), kContentType);
}

QByteArray ResponseWrap::textBeforeData() const
{
    nlohmann::ordered_json head = toJson();
    head.erase("data");
    std::string text = head.dump();
    // {"code":200,"message":""} loses its closing brace here and ends up as
    // {"code":200,"message":"","data": with the value still to follow.
    text.pop_back(); // reopen the object after "message"
    text += ",\"data\":";
    return QByteArray(text.data(), qsizetype(text.size()));
}
