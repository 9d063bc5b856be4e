#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// Our artwork from ":/icons/<name>.svg", rendered sharp at the screen's
// device pixel ratio.
namespace SvgUtils {
// A one-colour glyph drawn in the given colour.
QPixmap getSvgCommon(const QString& name, const QColor& colour, int width, int height);
// Multi-colour art as drawn.
QPixmap getSvgOriginal(const QString& name, int width, int height);
QIcon icon(const QString& name, const QColor& colour);
}
