#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Rows as aligned columns, two spaces apart, one line each; the last
// column is not padded.
QString formatTable(const QList<QStringList>& rows);
