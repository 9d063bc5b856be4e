#pragma once

#include "core/beneathroot.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QString>

// The hidden names that unfinished received files carry while they are
// written: ".<name>.<8 hex digits>.part".
namespace TempFileNames {
inline QString make(const QString& hint)
{
    return QStringLiteral(".%1.%2.part")
        .arg(hint)
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

inline bool matches(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.[0-9a-f]{8}\\.part$"));
    return pattern.match(name).hasMatch();
}
}

// Removes the hidden temporary files in `folder` whose writer is gone (a
// process killed mid-write, or between naming and renaming a file); those
// still being written stay. Returns how many went. One file per platform.
int removeStaleTempFiles(const DirHandle& folder);
