#pragma once

#include <QString>

#include <initializer_list>
#include <span>

// Opens an SQLite file through Qt SQL under a connection of its own and
// brings its schema (PRAGMA user_version) up to the newest version, one
// step at a time. Write-ahead logging lets reads go on while a write
// commits; NORMAL sync then loses at most the last commits on power loss,
// never the file. A file of a newer version than the steps know is refused
// rather than misread.
namespace SqliteFile {
// migrations[i] takes the file from version i to i + 1.
using Migration = std::initializer_list<const char*>;

// The connection is added under connectionName (removed again by the
// caller). The reason of a failure goes to errorText.
bool open(const QString& connectionName, const QString& filePath, std::span<const Migration> migrations,
    int busyTimeoutMs, QString* errorText);
}
