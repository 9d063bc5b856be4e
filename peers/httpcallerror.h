#pragma once

#include <QString>

#include <stdexcept>

// Raised by the few calls that do not turn every failure into a result.
class HttpCallError : public std::runtime_error
{
public:
    explicit HttpCallError(const QString& text)
        : std::runtime_error(text.toStdString())
    {
    }
};
