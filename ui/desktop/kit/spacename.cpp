/*
 * Translates a name only when both id and name match the built-in pair, so a renamed built-in
 * space keeps its new name.
 */
#include "ui/desktop/kit/spacename.h"

QString SpaceName::shown(const QString& sdId, const QString& name)
{
    static const QString kBuiltInId = QStringLiteral("sddefault");
    static const QString kBuiltInName = QStringLiteral("默认存储空间");
    return sdId == kBuiltInId && name == kBuiltInName ? tr("默认存储空间") : name;
}
