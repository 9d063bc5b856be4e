#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Keeps every path that a peer names inside the storage space it names.
//
// Rules, the same on every platform unless marked:
// - a path inside a space is made of "/"-separated components; NUL bytes, a
//   second leading separator ("//host/share"), empty components in the
//   middle, components of dots and spaces only (".", "..", "...", ".. "),
//   and components that start with a drive letter ("C:") are refused;
// - ".." and friends are looked for between backslashes too, so a uri that
//   would escape on Windows is refused everywhere; on other systems a
//   backslash is an ordinary character of a name and stays one;
// - on Windows also any ":" (alternate streams), device names (CON, NUL,
//   COM1...) and names ending in a dot or a space, which the system strips;
// - "%2e%2e" and full-width dots ("．．") are ordinary names: nothing on the
//   way decodes or folds them, and the real-path check below holds anyway;
// - finally the real path (links resolved; for components that do not exist
//   yet, the real path of the nearest existing ancestor) must be the space's
//   real folder or lie beneath it, so a link inside a space that leads out of
//   it is never followed. A dangling link along the way is refused, since
//   writing through it would create its target wherever that is.
//
// Peers cannot create links, so a link is only ever placed by the local user;
// the check then runs right before each use.
class PathContainment
{
public:
    // The components of a path inside a space (one leading "/" allowed), or
    // none when any of them could lead out of the folder it is joined to.
    static std::optional<QStringList> splitRelative(const QString& pathPart);

    // A name for a new entry given by a peer (new folder, rename target,
    // uploaded file): exactly one component. Device names are refused on
    // every platform, so that a tree made here can be copied to Windows.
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
