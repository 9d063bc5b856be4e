#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <optional>

// Files the program rewrites whole (settings, the list of spaces, the shared
// text, thumbnails): written beside the target and renamed over it only once
// every byte is on disk, so neither a crash nor a full disk leaves a
// truncated file.
namespace SaveFileUtils {
// False, with the reason in *error when given, when the file could not be
// replaced; the old file is then as it was.
// permissions, when given, are set before any byte is written (a secret key
// must never be readable by others, not even for a moment).
bool replaceWhole(const QString& path, const QByteArray& bytes, QString* error = nullptr,
    std::optional<QFileDevice::Permissions> permissions = std::nullopt);
// Removes what a write of path cut short by a crash left beside it (the
// unfinished copy, "NAME.XXXXXX"); the file itself is untouched.
void removeLeftovers(const QString& path);
}
