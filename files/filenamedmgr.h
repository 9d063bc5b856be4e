#pragma once

#include <QString>

#include <optional>

class AppPathMgr;
class Clock;

// Names of files made in the cache folder. One instance per process.
class FileNamedMgr
{
public:
    FileNamedMgr(AppPathMgr& paths, const Clock& clock);

    // Cache folder + (now in ms + counter + 1) + ".jpg"; names grow strictly
    // within a run. None when the cache folder cannot be made.
    std::optional<QString> genCacheJpgFilepath();

private:
    AppPathMgr& m_paths;
    const Clock& m_clock;
    qint64 m_counter = 0;
};
