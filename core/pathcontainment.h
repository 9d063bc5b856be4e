#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Keeps every path that a peer names inside the storage space it names.
// This is the first filter, on the text; the file system work then goes
// through BeneathRoot, which holds the space's folder open and never follows
// a link out of it, whatever changes between a check and a use.
//
// Refused everywhere, since they would lead elsewhere on any system: NUL
// bytes, a second leading separator ("//host/share"), empty components in
// the middle, and "." and ".." components. Anything else that this system
// allows in a name is an ordinary name ("a:b.txt", "...", "x.", "C:", a
// backslash on systems where it is not a separator), so that every entry a
// listing shows can be acted on.
//
// On Windows also: backslash as a separator, components of dots and spaces
// only, drive letters ("C:"), any ":" (alternate streams), device names
// (CON, NUL, COM1...) and names ending in a dot or a space, which the system
// reads differently from what they say.
//
// "%2e%2e" and full-width dots ("．．") are ordinary names: nothing on the
// way decodes or folds them.
class PathContainment
{
public:
    // What the system the node runs on reads as special in a path; each
    // platform's file says.
    struct Rules
    {
        bool windowsNames = false;
        Qt::CaseSensitivity caseSensitivity = Qt::CaseSensitive;
    };
    static Rules systemRules();

    // The components of a path inside a space (one leading "/" allowed), or
    // none when any of them could lead out of the folder it is joined to.
    static std::optional<QStringList> splitRelative(const QString& pathPart);

    // A name for a new entry given by a peer (new folder, rename target,
    // uploaded file): exactly one component. Device names and backslashes
    // are refused on every platform, so that a tree made here can be copied
    // to Windows.
    static bool isSafeName(const QString& name);

    // `folder` joined with `pathPart`, when that lies inside the folder by
    // the rules above; none otherwise.
    static std::optional<QString> resolveInside(const QString& folder, const QString& pathPart);

    // The real path of `path`; components that do not exist yet are kept as
    // written. None when an existing link on the way is dangling or loops.
    static std::optional<QString> realPathAllowingMissing(const QString& path);

    // realPath is realRoot or lies beneath it (both already real).
    static bool isWithin(const QString& realRoot, const QString& realPath);

    // Real path of a folder, "" when it does not exist.
    static QString realFolder(const QString& folder);
};
