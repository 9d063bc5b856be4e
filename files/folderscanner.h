#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <string_view>

class BeneathRoot;

// One entry of a folder as the listing reports it.
struct FolderEntry
{
    // UTF-8, checked valid.
    std::string_view name;
    bool isDir = false;
    qint64 size = 0;
    qint64 mtimeMs = 0;
};

// Reads a folder's direct entries in the order the system returns them,
// taking each one's status through links that stay inside the root.
// Blocking: a large folder belongs on a worker thread; it touches no shared
// state.
//
// Left out: "." and "..", entries whose status cannot be read (dangling
// links, entries removed meanwhile), links that lead out of the root,
// pipes, sockets and devices (no route could serve them), the part files of
// downloads in progress, and names that are
// not valid UTF-8: such a name cannot be put in a uri that leads back to the
// same entry.
class FolderScanner
{
public:
    using Sink = std::function<void(const FolderEntry&)>;

    // The folder at `parts` beneath `root`; false when it cannot be opened
    // as a folder.
    static bool scan(const BeneathRoot& root, const QStringList& parts, const Sink& sink);

    static bool isValidUtf8(std::string_view text);
};
