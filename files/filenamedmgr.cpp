/*
 * Names cache files by the current millisecond plus a per-instance counter, so calls that fall in
 * the same millisecond still get different names.
 */
#include "files/filenamedmgr.h"

#include "core/apppathmgr.h"
#include "core/logutils.h"
#include "platform/clock.h"

#include <stdexcept>

FileNamedMgr::FileNamedMgr(AppPathMgr& paths, const Clock& clock)
    : m_paths(paths)
    , m_clock(clock)
{
}

std::optional<QString> FileNamedMgr::genCacheJpgFilepath()
{
    QString folder;
    try {
        folder = m_paths.getAppCachePath();
    } catch (const std::exception& e) {
        LogUtils::e(QString::fromUtf8(e.what()));
        return std::nullopt;
    }
    // At 1000 ms, the first two calls give 1001.jpg and 1002.jpg.
    return folder + QString::number(m_clock.nowMs() + m_counter++ + 1) + QStringLiteral(".jpg");
}
