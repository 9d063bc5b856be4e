#pragma once

#include <QCoreApplication>
#include <QString>

// How a storage space's name reads in the window. Every node sends its
// built-in space under the same Chinese name; the window shows that one in
// its own language, and every other name as it came.
class SpaceName
{
    Q_DECLARE_TR_FUNCTIONS(SpaceName)

public:
    static QString shown(const QString& sdId, const QString& name);
};
