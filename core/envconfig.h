/*
 * Hands out version strings and base addresses: the addresses are read from the config at each
 * call, while the version is kept here and stays 1.0 and 1 until initEnvConfig() replaces it.
 */
#pragma once

#include "core/appconfig.h"

#include <QString>

// Version and vendor addresses as the rest of the application reads them.
class EnvConfig
{
public:
    explicit EnvConfig(const AppConfig& config) : m_config(config) {}

    void initEnvConfig();
    QString versionName() const { return m_versionName; }
    QString versionCode() const { return m_versionCode; }
    QString envType() const { return QStringLiteral("ET_prod"); }
    QString getAppBaseUrl() const { return m_config.appBaseUrl; }
    QString getWebApiBaseUrl() const { return m_config.webApiBaseUrl; }

private:
    // Held by reference, so the config must outlive this object.
    const AppConfig& m_config;
    QString m_versionName = QStringLiteral("1.0");
    QString m_versionCode = QStringLiteral("1");
};
