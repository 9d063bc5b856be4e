/*
 * Adapts the HTTP helper to the update flow: the result code is passed on as it is, and the url
 * and digest are filled in when the reply has data, otherwise left unset.
 */
#include "ui/desktop/settings/vendorupdatesource.h"

#include "vendor/apphttphelper.h"

QCoro::Task<UpdateSource::Answer> VendorUpdateSource::check(QString platform, QString versionCode)
{
    const HttpResult<UpdateInfoRes> result = co_await m_http.getUpdateInfo(platform, versionCode);
    Answer answer;
    answer.code = int(result.code);
    if (result.data) {
        answer.url = result.data->url;
        answer.sha256 = result.data->sha256;
    }
    co_return answer;
}

QCoro::Task<bool> VendorUpdateSource::download(QString url, QString savePath)
{
    const HttpResult<QString> result = co_await m_http.downloadPkg(url, savePath);
    co_return result.isSuccessful();
}
