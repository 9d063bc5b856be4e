#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// The vendor's update service as the update flow needs it: whether a newer
// version exists, and fetching its package. The start-up code supplies one
// when the vendor client exists; without one no check runs.
class UpdateSource
{
public:
    // code 200: a newer version, url (when readable) where its package is;
    // 10013: this version is the latest; anything else: the check failed.
    struct Answer
    {
        int code = -1;
        std::optional<QString> url;
        // Lower-case hex, when the service names the package's digest.
        std::optional<QString> sha256;
    };

    virtual ~UpdateSource() = default;
    virtual QCoro::Task<Answer> check(QString platform, QString versionCode) = 0;
    // The whole file at savePath, or no file and false.
    virtual QCoro::Task<bool> download(QString url, QString savePath) = 0;
};
