#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

// Our own artwork at ":/icons/<name>.svg", drawn at the primary screen's
// pixel ratio and cached.
class SvgUtils
{
public:
    // Every painted pixel in colour, keeping the art's shape and alpha.
    static QPixmap getSvgCommon(const QString& name, const QColor& colour, int width, int height);
    // The art's own colours, for multi-colour pictures.
    static QPixmap getSvgOriginal(const QString& name, int width, int height);
    static QIcon icon(const QString& name, const QColor& colour);
    // The type icon of a file (or folder) of that name.
    static QString fileIconName(const QString& fileName, bool isDir = false);

private:
    static QPixmap render(const QString& name, const QColor* tint, int width, int height);
};
