#pragma once

#include <QString>

#include <optional>

class AppPathMgr;

// Where downloads without another target go: the default space's folder.
class QuaymoverMgr
{
public:
    explicit QuaymoverMgr(AppPathMgr& paths);

    // Root data folder + "file/", created (not recursively) on the first
    // call and cached; none when it cannot be created.
    std::optional<QString> getDefaultSaveFilepath();

private:
    AppPathMgr& m_paths;
    QString m_defaultSavePath;
};
