#pragma once

#include "http/client/httpoutcome.h"

#include <QString>

#include <nlohmann/json.hpp>

// What a call to a node's route came to, before the call builds its
// result: the answer envelope {"code", "message", "data"} or the way it
// failed.
struct EnvelopeAnswer
{
    enum class Kind {
        Envelope, // status 200 and a readable envelope
        Unread, // status 200, body deliberately not read
        OtherStatus, // another status from 200 to 299
        TransportFailure, // the client's failure, with its kind
        NotJson, // status 200, a body that is not JSON
        OtherError, // anything else: no integer "code", a local failure...
    };

    Kind kind = Kind::OtherError;
    qint64 code = 0; // envelope code
    QString message; // envelope message
    nlohmann::ordered_json data; // null when the envelope has none
    int status = 0;
    QString reasonPhrase;
    HttpError error; // TransportFailure
    QString errorText; // NotJson, OtherError

    static EnvelopeAnswer read(const HttpOutcome& outcome, bool readBody = true);
};
