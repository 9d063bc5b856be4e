// A peer's answer as the client reads it: the status and body make an
// envelope answer, which each call's reader turns into its result.
#include "files/fileitem.h"
#include "peers/envelopeanswer.h"
#include "peers/httpcalls.h"
#include "peers/savediritembean.h"
#include "server/quaymovernodecontext.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

using namespace HttpHelper;

namespace {
// Fixed rather than read from a clock, so that a saved input replays the same way.
constexpr qint64 kNow = 1'700'000'000'000;

// Sends one answer through both result conversions under the call's policy. The results are
// dropped: a run fails only by crashing or by a sanitizer's report.
template <typename T> void readAs(const EnvelopeAnswer& answer, NodeCall call, DataReader<T> reader)
{
    const HttpCallPolicy policy = HttpCallPolicy::of(call);
    toComExeResult(answer, policy, reader);
    toHttpResult(answer, policy, reader);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    HttpOutcome outcome;
    switch (input.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
        outcome.status = 200;
        break;
    case 1:
        outcome.status = input.ConsumeIntegralInRange<int>(100, 599);
        break;
    case 2:
        // The cast checks nothing, so the range 0 to 6 has to be kept in step with HttpErrorKind
        // by hand.
        outcome = HttpOutcome::failure(HttpError { HttpErrorKind(input.ConsumeIntegralInRange<int>(0, 6)),
            QStringLiteral("fuzz"), input.ConsumeIntegralInRange<int>(0, 599), QStringLiteral("Reason") });
        break;
    default:
        outcome.status = 200;
        outcome.reasonPhrase = QString::fromStdString(input.ConsumeRandomLengthString(32));
        break;
    }
    const bool readBody = input.ConsumeBool();
    // getShareContent is the upper bound: a call with a higher value would never be drawn.
    const NodeCall call = NodeCall(input.ConsumeIntegralInRange<int>(0, int(NodeCall::getShareContent)));
    // Takes all that is left, so every other pick must come before it.
    const std::string body = input.ConsumeRemainingBytesAsString();
    // Set after the switch because case 2 replaces the whole outcome; failures carry a body too.
    outcome.body = QByteArray(body.data(), qsizetype(body.size()));

    const EnvelopeAnswer answer = EnvelopeAnswer::read(outcome, readBody);
    // The readers of the calls whose answers carry data.
    readAs<QuaymoverNodeContext>(answer, call,
        [](const nlohmann::ordered_json& json) { return QuaymoverNodeContext::fromJson(json, kNow); });
    // Every reader runs whatever the call, so policies also meet readers of other calls.
    readAs<QList<SaveDirItemBean>>(answer, call, listReader<SaveDirItemBean>(&SaveDirItemBean::fromJson));
    readAs<QList<FileItem>>(answer, call, listReader<FileItem>(&FileItem::fromJson));
    readAs<QString>(answer, call, DataReader<QString>(noData));
    return 0;
}
