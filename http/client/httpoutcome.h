#pragma once

#include <QByteArray>
#include <QString>

#include <QList>

#include <optional>
#include <utility>

// An answer's headers in arrival order, names in lower case.
using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// How a request failed, as the user is told about it.
enum class HttpErrorKind {
    ConnectTimeout, // no connection within the connect time-out
    ConnectFailed, // no connection: refused, no route, unknown host
    SendTimeout, // the request stopped going out for the send time-out
    ReceiveTimeout, // no answer data within the receive time-out
    BadResponse, // an answer with a status outside 200-299
    Cancel, // the caller cancelled
    Other, // reset, broken off and the like
    TooLarge, // the answer ran past the most this call takes
    Local, // this side failed: a file that cannot be read or written
};

struct HttpError
{
    HttpErrorKind kind = HttpErrorKind::Other;
    // Technical detail for the log.
    QString text = {};
    // The answer's status and reason phrase for BadResponse.
    int status = 0;
    QString reasonPhrase = {};

    // Local errors are not the network's; callers treat them like any
    // other failure of their own.
    bool isTransport() const { return kind != HttpErrorKind::Local; }
    // The other side gave no answer at all: no connection, a time-out, a
    // connection broken off. An answer of any status is an answer.
    bool isNoAnswer() const
    {
        return kind == HttpErrorKind::ConnectTimeout || kind == HttpErrorKind::ConnectFailed
            || kind == HttpErrorKind::SendTimeout || kind == HttpErrorKind::ReceiveTimeout
            || kind == HttpErrorKind::Other;
    }
};

// The result of one request: an answer with a status from 200 to 299, or
// an error.
struct HttpOutcome
{
    std::optional<HttpError> error;
    int status = 0;
    QString reasonPhrase = {};
    // Empty for downloads, whose body went to the file.
    QByteArray body;
    HttpHeaders headers = {};

    bool ok() const { return !error.has_value(); }
    // The first header of that name (lower case); "" when absent.
    QByteArray header(const QByteArray& name) const
    {
        for (const auto& [key, value] : headers)
            if (key == name)
                return value;
        return {};
    }
    static HttpOutcome failure(HttpError error)
    {
        HttpOutcome outcome;
        outcome.error = std::move(error);
        return outcome;
    }
};
