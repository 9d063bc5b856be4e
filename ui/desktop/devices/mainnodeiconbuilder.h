#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

// The platform picture of a node: a tile per known system, a question mark
// on a blue tile for anything else.
namespace MainNodeIconBuilder {
// The artwork for a platform text ("" for the question-mark tile). Matched
// without regard to case, first hit wins.
QString iconName(const QString& nodePlat);
QPixmap buildIcon(const QString& nodePlat, int size);
// A device's own picture: a tile in a colour drawn from its id with the
// first letter of its name, and its platform picture as a badge in the
// corner, so that two devices on one platform look different.
QPixmap buildAvatar(const QString& nodeId, const QString& name, const QString& nodePlat, int size);
// The tile colour buildAvatar gives nodeId: the same on every start.
QColor avatarColour(const QString& nodeId);
// Every pixel keeps its brightness and loses its colour.
QPixmap greyed(const QPixmap& pixmap);
}
