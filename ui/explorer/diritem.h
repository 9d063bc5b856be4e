#pragma once

#include "files/fileuri.h"

// One entry of the path bar above the grid.
struct DirItem
{
    FileUri uri;

    // "/" for the space's root, else the folder's own name.
    QString label() const;

    bool operator==(const DirItem&) const = default;
};
