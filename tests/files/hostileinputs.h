#pragma once

#include "files/filenamedmgr.h"
#include "files/localfilethumbmgr.h"
#include "tests/files/filestestenv.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <vector>

// A space with links planted in it that lead outside (to a file, a folder, an
// image, through a chain, dangling, to a sibling folder whose name starts
// like the space's), and a link that stays inside.
struct ContainmentFixture
{
    FilesTestEnv env;
    QString base = QFileInfo(env.dir.path()).canonicalFilePath();
    QString space = base + QStringLiteral("/space");
    QString outside = base + QStringLiteral("/outside");
    QString sibling = base + QStringLiteral("/space2");
    QString sd;
    FileNamedMgr namedMgr { env.paths, env.clock };
    LocalFileThumbMgr thumbs { env.fileMgr, namedMgr };
    QStringList outsideBefore;

    ContainmentFixture();

    QStringList everythingOutside() const { return snapshot(outside) + snapshot(sibling); }
    FileUri uri(const QString& pathPart) const { return FileUri(sd + QLatin1Char(':') + pathPart); }
    bool isInSpace(const QString& path) const;
};

// Where an input is refused: everywhere, or only on Windows, where it would
// read as something else (elsewhere it is an ordinary name and must stay a
// literal name inside the space).
enum class Refused { Everywhere, OnWindows, Nowhere };

bool isRefusedHere(Refused refused);

struct HostileUri
{
    const char* label;
    QString pathPart;
    Refused refused;
};

// ".." in every spelling and position, backslashes, drive letters, shares,
// NUL bytes, encoded and full-width dots, empty and "." components, device
// names, and the links the fixture plants.
extern const std::vector<HostileUri> kHostileUris;

struct HostileName
{
    const char* label;
    QString name;
    // Where an upload of that name is stored inside "inside/"; none: refused.
    const char* uploadedAs;
    // Windows-only names are ordinary names elsewhere.
    Refused refused = Refused::Everywhere;
};

// Names a peer gives for a new folder, a renamed one or an uploaded file.
extern const std::vector<HostileName> kHostileNames;
// Those of them that this system refuses.
std::vector<HostileName> hostileNamesHere();
