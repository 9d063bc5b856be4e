#pragma once

#include "ui/desktop/settings/updatesource.h"

class AppHttpHelper;

// The update flow's source when a vendor service is configured.
class VendorUpdateSource : public UpdateSource
{
public:
    explicit VendorUpdateSource(AppHttpHelper& http)
        : m_http(http)
    {
    }

    QCoro::Task<Answer> check(QString platform, QString versionCode) override;
    QCoro::Task<bool> download(QString url, QString savePath) override;

private:
    AppHttpHelper& m_http;
};
