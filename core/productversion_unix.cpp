#include "core/appcommonutils.h"

// No version resource here: the build compiles the product version in.
QString AppCommonUtils::productVersion()
{
    return QStringLiteral(WHARFLINE_PRODUCT_VERSION);
}
