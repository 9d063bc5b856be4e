#pragma once

#include <QProcessEnvironment>
#include <QString>

// Configuration values of the build: each has a built-in default and may be
// replaced by the configuration file "config.json" in the root data folder
// or by an environment variable (which wins). None of them is ever logged.
struct AppConfig
{
    QString storageKey;       // 32 characters, its UTF-8 bytes are the AES-256 key
    QString appBaseUrl;       // vendor application API
    QString webApiBaseUrl;    // vendor general web API
    QString appId;
    QString signSecret;       // vendor request signing
    QString productPageUrl;
    QString privacyPageUrl;
    QString agreementPageUrl;
    QString supportGroupText; // the feedback dialog's line naming the support chat group

    static AppConfig defaults();
    // Whether a vendor base URL names a service someone set up: an http(s)
    // address outside the reserved ".invalid" domain of the built-in ones.
    static bool isServiceConfigured(const QString& baseUrl);
    // configFile may not exist; a malformed file leaves the defaults.
    static AppConfig load(const QString& configFile, const QProcessEnvironment& env);
};
