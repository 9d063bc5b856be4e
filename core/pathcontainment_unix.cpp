/*
 * Names keep their plain meaning here and compare case-sensitively.
 */
#include "core/pathcontainment.h"

PathContainment::Rules PathContainment::systemRules()
{
    return Rules { false, Qt::CaseSensitive };
}
