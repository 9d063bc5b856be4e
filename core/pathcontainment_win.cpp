/*
 * Turns on the Windows name rules and compares names case-insensitively.
 */
#include "core/pathcontainment.h"

PathContainment::Rules PathContainment::systemRules()
{
    return Rules { true, Qt::CaseInsensitive };
}
