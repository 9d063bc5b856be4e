#pragma once

#include "core/commonerror.h"
#include "http/client/httpoutcome.h"

#include <QString>

#include <optional>

// The result of a file operation on a peer or of a vendor call: code 200
// is success; otherwise the envelope's code, an HTTP status, or -1 for a
// failure on the way.
template <typename T> struct HttpResult
{
    qint64 code = -1;
    // The code as decimal text where an envelope was read, else "".
    QString codeText;
    QString message;
    std::optional<T> data;
    // How the request failed on the way, when it did: tells a peer that is
    // gone from one that stopped answering or a local file that failed.
    std::optional<HttpErrorKind> transportFailure = std::nullopt;

    bool isSuccessful() const { return code == 200; }
    CommonError toCommonError() const { return CommonError { message, code, codeText }; }

    // The same outcome without the data, for a call of another type.
    template <typename U> HttpResult<U> withoutData() const
    {
        return HttpResult<U> { code, codeText, message, std::nullopt, transportFailure };
    }
};
