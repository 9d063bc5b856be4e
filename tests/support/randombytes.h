#pragma once

#include <QByteArray>
#include <QRandomGenerator>

// Bytes without a period, so that a piece put at the wrong offset shows;
// the same seed gives the same bytes.
inline QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}
