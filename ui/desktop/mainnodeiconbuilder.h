#pragma once

#include <QPixmap>
#include <QString>

// The platform picture of a node: a tile per known system, a question mark
// on a blue tile for anything else.
namespace MainNodeIconBuilder {
// The artwork for a platform text ("" for the question-mark tile). Matched
// without regard to case, first hit wins.
QString iconName(const QString& nodePlat);
QPixmap buildIcon(const QString& nodePlat, int size);
// Every pixel keeps its brightness and loses its colour.
QPixmap greyed(const QPixmap& pixmap);
}
