#pragma once

// How far a fetch of files for local use has come.
struct CurReqFilesProgressInfo
{
    int total = 0;
    // 1-based number of the item in progress.
    int current = 0;
    // Of the item in progress, 0 to 100.
    int percent = 0;
    bool done = false;

    bool operator==(const CurReqFilesProgressInfo&) const = default;
};
