#include "peers/httpcalls.h"

#include "core/logutils.h"
#include "http/client/clienthelper.h"

namespace HttpHelper {
namespace {
    void logTransport(const EnvelopeAnswer& answer, const HttpCallPolicy& policy)
    {
        if (policy.logTransportError)
            LogUtils::e(answer.errorText);
    }

    void logOtherError(const QString& text, const HttpCallPolicy& policy)
    {
        if (!policy.otherErrorLog.isEmpty())
            LogUtils::e(policy.otherErrorLog + text);
    }
}

std::optional<CommonError> comExeFailure(const EnvelopeAnswer& answer, const HttpCallPolicy& policy)
{
    using Kind = EnvelopeAnswer::Kind;
    switch (answer.kind) {
    case Kind::Envelope:
        if (answer.code == 200)
            return std::nullopt;
        return CommonError::make(answer.code, answer.message);
    case Kind::Unread:
        return std::nullopt;
    case Kind::OtherStatus:
        return CommonError::make(answer.status, answer.reasonPhrase);
    case Kind::TransportFailure:
        logTransport(answer, policy);
        return ClientHelper::wrapTransportError(answer.error).toCommonError();
    case Kind::NotJson:
        return CommonError::make(CommonErrors::kGeneric, HttpCallWords::kSendFailed);
    case Kind::OtherError:
        logOtherError(answer.errorText, policy);
        return CommonError::make(CommonErrors::kGeneric, policy.otherErrorMessage);
    }
    return CommonError::make(CommonErrors::kGeneric, policy.otherErrorMessage);
}

HttpResult<QString> httpResultHead(const EnvelopeAnswer& answer, const HttpCallPolicy& policy)
{
    using Kind = EnvelopeAnswer::Kind;
    switch (answer.kind) {
    case Kind::Envelope:
        return { answer.code, QString::number(answer.code), answer.message, std::nullopt };
    case Kind::Unread:
        return { 200, QString(), QString(), std::nullopt };
    case Kind::OtherStatus:
        return { answer.status, QString(), answer.reasonPhrase, std::nullopt };
    case Kind::TransportFailure:
        logTransport(answer, policy);
        return ClientHelper::wrapTransportError(answer.error);
    case Kind::NotJson:
    case Kind::OtherError:
        break;
    }
    logOtherError(answer.errorText, policy);
    return { CommonErrors::kGeneric, QString(), policy.otherErrorMessage, std::nullopt };
}

HttpClientRequest bounded(HttpClientRequest request, NodeCall call)
{
    if (request.answerLimit <= 0)
        request.answerLimit = HttpCallPolicy::answerLimit(call);
    return request;
}

QCoro::Task<ComExeResult<QString>> probeCall(HttpClient& client, HttpClientRequest request, NodeCall call)
{
    const HttpOutcome outcome = co_await client.send(bounded(std::move(request), call));
    co_return toComExeResult<QString>(EnvelopeAnswer::read(outcome, false), HttpCallPolicy::of(call), noData);
}

QCoro::Task<HttpResult<QString>> downloadCall(HttpClient& client, HttpClientRequest request,
    QString targetPath, NodeCall call, CancelToken cancelToken, ProgressCallback onReceive)
{
    const HttpOutcome outcome = co_await client.download(bounded(std::move(request), call),
        std::move(targetPath), std::move(cancelToken), std::move(onReceive));
    co_return downloadResult(outcome, call);
}

HttpResult<QString> downloadResult(const HttpOutcome& outcome, NodeCall call)
{
    // The status alone decides: a body that is not an envelope is the file.
    EnvelopeAnswer answer = EnvelopeAnswer::read(outcome, false);
    if (answer.kind == EnvelopeAnswer::Kind::OtherStatus)
        answer.kind = EnvelopeAnswer::Kind::Unread;
    return toHttpResult<QString>(answer, HttpCallPolicy::of(call), noData);
}

std::optional<QString> noData(const nlohmann::ordered_json&)
{
    return QString();
}
}
