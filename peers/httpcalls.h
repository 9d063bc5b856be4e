#pragma once

#include "peers/envelopeanswer.h"
#include "peers/httpcallpolicy.h"
#include "http/client/httpclient.h"
#include "http/client/httpresult.h"
#include "core/comexeresult.h"

#include <QList>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

// The shared steps of every node call: send, read the envelope, and turn
// each outcome into the call's result. A concrete call builds its request,
// picks its client instance and passes a reader for the envelope's data.
// The client instances live as long as the process, so they are passed by
// reference.
namespace HttpHelper {

// The request with the call's answer limit, unless it names its own.
HttpClientRequest bounded(HttpClientRequest request, NodeCall call);

// Reads the envelope's data (null when the envelope has none). Readers are
// lenient: none, or an empty list, when the data is missing or misshapen.
template <typename T> using DataReader = std::function<std::optional<T>(const nlohmann::ordered_json& data)>;

// The error of a ComExeResult call, or none when the answer is a success.
// Logs as the call's policy says.
std::optional<CommonError> comExeFailure(const EnvelopeAnswer& answer, const HttpCallPolicy& policy);
// Code, code text and message of an HttpResult call, without data.
HttpResult<QString> httpResultHead(const EnvelopeAnswer& answer, const HttpCallPolicy& policy);

template <typename T>
ComExeResult<T> toComExeResult(
    const EnvelopeAnswer& answer, const HttpCallPolicy& policy, const DataReader<T>& readData)
{
    if (std::optional<CommonError> error = comExeFailure(answer, policy))
        return ComExeResult<T>::error(std::move(*error));
    std::optional<T> value = readData(answer.data);
    if (value)
        return ComExeResult<T>::ok(std::move(*value));
    // A success whose data could not be read carries no value.
    ComExeResult<T> result = ComExeResult<T>::ok(T {});
    result.data().reset();
    return result;
}

template <typename T>
HttpResult<T> toHttpResult(
    const EnvelopeAnswer& answer, const HttpCallPolicy& policy, const DataReader<T>& readData)
{
    HttpResult<T> result = httpResultHead(answer, policy).template withoutData<T>();
    if (answer.kind == EnvelopeAnswer::Kind::Envelope || answer.kind == EnvelopeAnswer::Kind::Unread)
        result.data = readData(answer.data);
    return result;
}

// A JSON call whose result is a ComExeResult.
template <typename T>
QCoro::Task<ComExeResult<T>> comExeCall(
    HttpClient& client, HttpClientRequest request, NodeCall call, DataReader<T> readData)
{
    const HttpOutcome outcome = co_await client.send(bounded(std::move(request), call));
    co_return toComExeResult(EnvelopeAnswer::read(outcome), HttpCallPolicy::of(call), readData);
}

// Succeeds with "" on status 200 without reading the body.
QCoro::Task<ComExeResult<QString>> probeCall(HttpClient& client, HttpClientRequest request, NodeCall call);

// A JSON call whose result is an HttpResult.
template <typename T>
QCoro::Task<HttpResult<T>> httpResultCall(
    HttpClient& client, HttpClientRequest request, NodeCall call, DataReader<T> readData)
{
    const HttpOutcome outcome = co_await client.send(bounded(std::move(request), call));
    co_return toHttpResult(EnvelopeAnswer::read(outcome), HttpCallPolicy::of(call), readData);
}

// A multipart upload whose answer is an envelope.
template <typename T>
QCoro::Task<HttpResult<T>> uploadCall(HttpClient& client, HttpClientRequest request,
    QList<MultipartPart> parts, NodeCall call, ProgressCallback onSend, DataReader<T> readData,
    CancelToken cancelToken = {})
{
    const HttpOutcome outcome = co_await client.upload(
        bounded(std::move(request), call), std::move(parts), std::move(onSend), std::move(cancelToken));
    co_return toHttpResult(EnvelopeAnswer::read(outcome), HttpCallPolicy::of(call), readData);
}

// A download into targetPath: success (code 200, data "") whenever the
// client reports no failure, whatever the body holds.
QCoro::Task<HttpResult<QString>> downloadCall(HttpClient& client, HttpClientRequest request,
    QString targetPath, NodeCall call, CancelToken cancelToken = {}, ProgressCallback onReceive = {});

// The result of a download whose outcome is in: what downloadCall returns.
HttpResult<QString> downloadResult(const HttpOutcome& outcome, NodeCall call);

// Readers.
std::optional<QString> noData(const nlohmann::ordered_json& data);

// A list read element by element; any element that fails to read makes
// the whole list empty.
template <typename T>
DataReader<QList<T>> listReader(std::function<std::optional<T>(const nlohmann::ordered_json&)> readOne)
{
    return [readOne](const nlohmann::ordered_json& data) -> std::optional<QList<T>> {
        QList<T> list;
        if (!data.is_array())
            return list;
        for (const auto& element : data) {
            std::optional<T> item;
            try {
                item = readOne(element);
            } catch (const nlohmann::ordered_json::exception&) {
            }
            if (!item)
                return QList<T> {};
            list.append(std::move(*item));
        }
        return list;
    };
}
}
