#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <cstring>

// Large files for transfers between whole programs, and what the programs
// report of themselves in /proc.
namespace TransferFiles {
// A file of `size` bytes made of one random block repeated, with the block
// index stamped in so that a misplaced block shows; its SHA-256 (empty when
// it could not be written).
inline QByteArray make(const QString& path, qint64 size, quint32 seed)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    QByteArray block(1 << 20, '\0');
    QRandomGenerator random(seed);
    random.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (qint64 index = 0; index * block.size() < size; ++index) {
        std::memcpy(block.data(), &index, sizeof index);
        if (file.write(block) != block.size())
            return {};
        hash.addData(block);
    }
    return hash.result();
}

inline QByteArray hashOf(const QString& path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return hash.result();
}

// The number after "key" in /proc/PID/<file> of a running process; -1
// when there is none.
inline qint64 procValue(QProcess& process, const char* file, const QByteArray& key)
{
    QFile proc(QStringLiteral("/proc/%1/%2").arg(process.processId()).arg(QLatin1String(file)));
    if (!proc.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : proc.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}
}
