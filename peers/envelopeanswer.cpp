#include "peers/envelopeanswer.h"

#include "core/jsonutils.h"
namespace {
const char* const kCodeKey = "code";
const char* const kMessageKey = "message";
const char* const kDataKey = "data";
}

EnvelopeAnswer EnvelopeAnswer::read(const HttpOutcome& outcome, bool readBody)
{
    EnvelopeAnswer answer;
    if (outcome.error) {
        answer.error = *outcome.error;
        answer.errorText = outcome.error->text;
        answer.kind = outcome.error->isTransport() ? Kind::TransportFailure : Kind::OtherError;
        return answer;
    }
    answer.status = outcome.status;
    answer.reasonPhrase = outcome.reasonPhrase;
    if (outcome.status != 200) {
        answer.kind = Kind::OtherStatus;
        return answer;
    }
    if (!readBody) {
        answer.kind = Kind::Unread;
        return answer;
    }
    auto json = JsonUtils::parse(std::string_view(outcome.body.constData(), size_t(outcome.body.size())));
    if (json.is_discarded()) {
        answer.kind = Kind::NotJson;
        answer.errorText = QStringLiteral("answer is not JSON: ") + QString::fromUtf8(outcome.body.left(200));
        return answer;
    }
    const bool isObject = json.is_object();
    if (!isObject || !json.contains(kCodeKey) || !json[kCodeKey].is_number_integer()
        || !json.contains(kMessageKey) || !json[kMessageKey].is_string()) {
        answer.kind = Kind::OtherError;
        answer.errorText
            = QStringLiteral("answer is not an envelope: ") + QString::fromUtf8(outcome.body.left(200));
        return answer;
    }
    answer.kind = Kind::Envelope;
    answer.code = json[kCodeKey].get<qint64>();
    answer.message = QString::fromStdString(json[kMessageKey].get<std::string>());
    // Moved, not copied: a node list answer holds every node's record.
    if (const auto data = json.find(kDataKey); data != json.end())
        answer.data = std::move(*data);
    return answer;
}
