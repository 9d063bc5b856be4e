/*
 * Gives a folder its display name, with "/" for a root.
 */
#include "ui/explorer/diritem.h"

QString DirItem::label() const
{
    if (uri.isRootDir())
        return QStringLiteral("/");
    return uri.getFilename();
}
