/*
 * Builds the configuration in three layers: built-in defaults, then the JSON file, then
 * environment variables, each later layer replacing single values of the one before. One table
 * ties each JSON key and variable name to its member, so both override passes walk the same list.
 * A separate check tells whether a base URL still points at a reserved placeholder host.
 */
#include "core/appconfig.h"

#include "core/baselogutils.h"
#include "core/jsonutils.h"

#include <QFile>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace {
struct Field
{
    const char* jsonKey;
    const char* envName;
    QString AppConfig::*member;
};

// A new setting needs a row here, or neither the file nor the environment can change it.
const Field kFields[] = {
    { "storageKey", "WHARFLINE_STORAGE_KEY", &AppConfig::storageKey },
    { "appBaseUrl", "WHARFLINE_APP_BASE_URL", &AppConfig::appBaseUrl },
    { "webApiBaseUrl", "WHARFLINE_WEB_API_BASE_URL", &AppConfig::webApiBaseUrl },
    { "appId", "WHARFLINE_APP_ID", &AppConfig::appId },
    { "signSecret", "WHARFLINE_SIGN_SECRET", &AppConfig::signSecret },
    { "productPageUrl", "WHARFLINE_PRODUCT_PAGE_URL", &AppConfig::productPageUrl },
    { "privacyPageUrl", "WHARFLINE_PRIVACY_PAGE_URL", &AppConfig::privacyPageUrl },
    { "agreementPageUrl", "WHARFLINE_AGREEMENT_PAGE_URL", &AppConfig::agreementPageUrl },
    { "supportGroupText", "WHARFLINE_SUPPORT_GROUP_TEXT", &AppConfig::supportGroupText },
};
}

AppConfig AppConfig::defaults()
{
    // supportGroupText gets no default and stays empty until it is overridden.
    AppConfig config;
    config.storageKey = QStringLiteral("wharfline.local.storage.key.v1.0");
    config.appBaseUrl = QStringLiteral("https://app.wharfline.invalid");
    config.webApiBaseUrl = QStringLiteral("https://api.wharfline.invalid");
    config.appId = QStringLiteral("wharfline-desktop");
    config.signSecret = QStringLiteral("wharfline-request-signing-secret");
    config.productPageUrl = QStringLiteral("https://www.wharfline.invalid/");
    config.privacyPageUrl = QStringLiteral("https://www.wharfline.invalid/privacy");
    config.agreementPageUrl = QStringLiteral("https://www.wharfline.invalid/agreement");
    return config;
}

bool AppConfig::isServiceConfigured(const QString& baseUrl)
{
    const QUrl url(baseUrl, QUrl::StrictMode);
    const QString host = url.host().toLower();
    // The leading dot in the suffix test matters: api.example.invalid is refused, while a host
    // such as notinvalid is not caught by it.
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        && !host.isEmpty() && host != QLatin1String("invalid") && !host.endsWith(QLatin1String(".invalid"));
}

AppConfig AppConfig::load(const QString& configFile, const QProcessEnvironment& env)
{
    AppConfig config = defaults();
    QFile file(configFile);
    // A file that cannot be opened, including a missing one, is passed over without a message.
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        const auto json = JsonUtils::parse(bytes.toStdString());
        if (json.is_object()) {
            for (const Field& field : kFields) {
                const auto it = json.find(field.jsonKey);
                // A value of another type, such as a number, is skipped and leaves the default,
                // without affecting the other keys.
                if (it != json.end() && it->is_string())
                    config.*field.member = QString::fromStdString(it->get<std::string>());
            }
        } else {
            BaseLogUtils::e(QStringLiteral("config"), QStringLiteral("ignoring malformed ") + configFile);
        }
    }
    for (const Field& field : kFields) {
        const QString name = QString::fromLatin1(field.envName);
        // Testing for presence rather than content lets a variable that is set but empty clear a
        // value from the file.
        if (env.contains(name))
            config.*field.member = env.value(name);
    }
    return config;
}
