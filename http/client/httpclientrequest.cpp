/*
 * Builds requests and form parts. A JSON object is printed and then passed on as text, so method
 * and content type are set in one place. Headers are found by a scan that ignores case.
 */
#include "http/client/httpclientrequest.h"

HttpClientRequest HttpClientRequest::get(QString url)
{
    HttpClientRequest request;
    request.url = std::move(url);
    return request;
}

// dump() throws when a string in the body is not valid UTF-8.
HttpClientRequest HttpClientRequest::postJson(QString url, const nlohmann::ordered_json& body)
{
    return postJsonText(std::move(url), QByteArray::fromStdString(body.dump()));
}

HttpClientRequest HttpClientRequest::postJsonText(QString url, QByteArray body)
{
    HttpClientRequest request;
    request.method = QByteArrayLiteral("POST");
    request.url = std::move(url);
    request.setHeader(
        QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json; charset=utf-8"));
    request.body = std::move(body);
    return request;
}

void HttpClientRequest::setHeader(const QByteArray& name, const QByteArray& value)
{
    for (auto& header : headers) {
        // After "Content-Type", setting "content-type" changes the value in place and keeps the
        // first spelling and position.
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
            header.second = value;
            return;
        }
    }
    headers.append({ name, value });
}

// An absent header gives an empty array, just as one with an empty value does.
QByteArray HttpClientRequest::header(const QByteArray& name) const
{
    for (const auto& header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return {};
}

MultipartPart MultipartPart::text(QByteArray name, QByteArray value)
{
    MultipartPart part;
    part.name = std::move(name);
    part.value = std::move(value);
    return part;
}

// With an empty filePath isFile() is false, and the part counts as text.
MultipartPart MultipartPart::file(QByteArray name, QString filePath, QByteArray contentType)
{
    MultipartPart part;
    part.name = std::move(name);
    part.filePath = std::move(filePath);
    part.contentType = std::move(contentType);
    return part;
}
