#include "core/envconfig.h"

#include "core/appcommonutils.h"

void EnvConfig::initEnvConfig()
{
    // A version with more than one "+" leaves the values in force.
    if (const auto info = AppCommonUtils::splitProductVersion(AppCommonUtils::productVersion())) {
        m_versionName = info->name;
        m_versionCode = info->code;
    }
}
