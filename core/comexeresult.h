#pragma once

#include "core/commonerror.h"

#include <optional>

// The outcome of an operation that can fail: either a value or an error.
// Operations return it instead of throwing. Operations with nothing to
// return use ComExeResult<QString> with "".
template <typename T> class ComExeResult
{
public:
    static ComExeResult ok(T value)
    {
        ComExeResult result;
        result.m_data = std::move(value);
        return result;
    }
    static ComExeResult error(CommonError error)
    {
        ComExeResult result;
        result.m_error = std::move(error);
        return result;
    }
    static ComExeResult errorex(QString message, QString strCode, qint64 code)
    {
        return error(CommonError { std::move(message), code, std::move(strCode) });
    }
    // A failure with another value type keeps its error.
    template <typename U> static ComExeResult from(const ComExeResult<U>& other)
    {
        return error(other.errorValue());
    }

    bool isSuccess() const { return !m_error.has_value(); }
    const CommonError& errorValue() const { return *m_error; }
    // Present on success; a success may still carry no value where a reader
    // was lenient (e.g. an unreadable node list).
    const std::optional<T>& data() const { return m_data; }
    std::optional<T>& data() { return m_data; }

private:
    ComExeResult() = default;
    std::optional<CommonError> m_error;
    std::optional<T> m_data;
};
