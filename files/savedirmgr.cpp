/*
 * Keeps the node's storage spaces in memory and writes the user-made ones to a JSON file. init
 * builds the built-in spaces and loads the file; it has to come before changes, since a first load
 * replaces the user list as a whole. Changes are made in memory, announced by itemsChanged and
 * then written by saveList, which rewrites the whole file. Lookups go through getItems, which
 * hands out copies.
 */
#include "files/savedirmgr.h"

#include "core/apppathmgr.h"
#include "core/jsonutils.h"
#include "core/logutils.h"
#include "core/savefileutils.h"
#include "files/fileutils.h"
#include "files/quaymovermgr.h"
#include "platform/clock.h"

#include <QDateTime>
#include <QFile>

#include <stdexcept>

namespace {
const QString kDefaultName = QStringLiteral("默认存储空间");
const QString kDownloadsName = QStringLiteral("下载");
const QString kListFileName = QStringLiteral("savedirlist.json");
const QString kFolderGoneMsg = QStringLiteral("目录已不存在");
}

SaveDirMgr::SaveDirMgr(AppPathMgr& paths, QuaymoverMgr& quaymoverMgr, const Clock& clock,
    std::optional<QString> downloadsFolder, QObject* parent)
    : QObject(parent)
    , m_paths(paths)
    , m_quaymoverMgr(quaymoverMgr)
    , m_clock(clock)
    , m_downloadsFolder(std::move(downloadsFolder))
{
}

QCoro::Task<> SaveDirMgr::init()
{
    // Set only after a complete load: after a failed one, the next saveList comes through here
    // again.
    if (m_inited)
        co_return;
    const std::optional<QString> defaultFolder = m_quaymoverMgr.getDefaultSaveFilepath();
    if (!defaultFolder) {
        LogUtils::e(QStringLiteral("SaveDirMgr init: no default save folder"), true);
        co_return;
    }
    m_defaultItem = SaveDirItem { *defaultFolder, kDefaultName, kDefaultSdId, false };
    if (m_downloadsFolder && FileUtils::isDirExistSync(*m_downloadsFolder))
        m_downloadsItem = SaveDirItem { *m_downloadsFolder, kDownloadsName, kDownloadsSdId, false };
    m_defaultItem->isDefault = true;
    // Fills m_listFilePath, which loadList reads, so it has to come first; it is empty when the
    // root path could not be had.
    const QString listFile = co_await getSaveDirJsonFilepath();
    if (listFile.isEmpty() || !loadList())
        co_return;
    m_inited = true;
    Q_EMIT itemsChanged();
}

bool SaveDirMgr::loadList()
{
    QFile file(m_listFilePath);
    // No file means no user spaces yet, which counts as a successful load.
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        LogUtils::e(QStringLiteral("cannot read ") + m_listFilePath, true);
        return false;
    }
    const QByteArray text = file.readAll();
    const auto json = JsonUtils::parse(std::string_view(text.constData(), size_t(text.size())));
    QList<SaveDirItem> items;
    bool readable = json.is_array();
    // All or nothing: if the second of three records lacks "sdId", the loop ends there, the
    // collected first one is dropped and m_userItems stays as it was.
    for (auto it = json.begin(); readable && it != json.end(); ++it) {
        auto item = SaveDirItem::fromJson(*it);
        if (item)
            items.append(std::move(*item));
        readable = item.has_value();
    }
    if (!readable) {
        LogUtils::e(QStringLiteral("unreadable ") + m_listFilePath, true);
        keepUnreadableAside(m_listFilePath);
        return false;
    }
    m_userItems = std::move(items);
    return true;
}

// The next save replaces the file, and with it the user's spaces for good;
// a copy beside it lets them be recovered by hand.
void SaveDirMgr::keepUnreadableAside(const QString& filePath)
{
    if (m_keptAside)
        return;
    // Set before the copy is tried, so there is one attempt per manager however often init runs
    // again.
    m_keptAside = true;
    const QString aside = filePath + QStringLiteral(".unreadable-")
        + QDateTime::fromMSecsSinceEpoch(m_clock.nowMs()).toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (QFile::copy(filePath, aside))
        LogUtils::e(QStringLiteral("unreadable storage-space list kept as ") + aside, true);
}

QList<SaveDirItem> SaveDirMgr::getItems() const
{
    QList<SaveDirItem> items;
    if (m_defaultItem)
        items.append(*m_defaultItem);
    if (m_downloadsItem)
        items.append(*m_downloadsItem);
    for (const SaveDirItem& item : m_userItems) {
        // A space without its folder is left out here but stays in m_userItems and in the file, so
        // it shows again once the folder is back.
        if (FileUtils::isDirExistSync(item.path))
            items.append(item);
    }
    return items;
}

std::optional<SaveDirItem> SaveDirMgr::getBySdId(const QString& sdId) const
{
    for (const SaveDirItem& item : getItems()) {
        if (item.sdId != sdId)
            continue;
        // User items passed this test in getItems; the built-in ones are listed without it.
        if (!FileUtils::isDirExistSync(item.path)) {
            LogUtils::d(kFolderGoneMsg);
            return std::nullopt;
        }
        return item;
    }
    return std::nullopt;
}

QCoro::Task<SaveDirItem> SaveDirMgr::addAndSaveItem(QString path, QString name)
{
    SaveDirItem item { std::move(path), std::move(name), genSid(), false };
    m_userItems.append(item);
    Q_EMIT itemsChanged();
    co_await saveList();
    co_return item;
}

QCoro::Task<bool> SaveDirMgr::deleteItem(SaveDirItem item)
{
    const auto it = std::find_if(m_userItems.begin(), m_userItems.end(),
        [&](const SaveDirItem& own) { return own.sdId == item.sdId; });
    if (it != m_userItems.end()) {
        m_userItems.erase(it);
        Q_EMIT itemsChanged();
    }
    co_await saveList();
    co_return true;
}

QCoro::Task<bool> SaveDirMgr::renameItem(QString sdId, QString name)
{
    // Points into the manager's own records, so it is used up before the co_await: a load inside
    // saveList may replace the list.
    SaveDirItem* target = nullptr;
    if (m_defaultItem && m_defaultItem->sdId == sdId)
        target = &*m_defaultItem;
    else if (m_downloadsItem && m_downloadsItem->sdId == sdId)
        target = &*m_downloadsItem;
    for (SaveDirItem& item : m_userItems) {
        if (!target && item.sdId == sdId)
            target = &item;
    }
    if (!target)
        co_return false;
    target->name = std::move(name);
    Q_EMIT itemsChanged();
    co_await saveList();
    co_return true;
}

QCoro::Task<> SaveDirMgr::saveList()
{
    // Without a load first, a save would write over stored spaces this process has not read.
    co_await init();
    const QString filePath = co_await getSaveDirJsonFilepath();
    auto array = nlohmann::ordered_json::array();
    for (const SaveDirItem& item : m_userItems)
        array.push_back(item.toJson());
    // Invalid UTF-8 is written as the replacement character; the default handler would throw.
    const std::string text = array.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    QString error;
    if (!SaveFileUtils::replaceWhole(filePath, QByteArray::fromStdString(text), &error))
        LogUtils::e(QStringLiteral("cannot write ") + filePath + QStringLiteral(": ") + error);
}

// The counter tells apart ids made in the same millisecond: at 5000 the first two are "5000_0" and
// "5000_1".
QString SaveDirMgr::genSid()
{
    return QString::number(m_clock.nowMs()) + QLatin1Char('_') + QString::number(m_sidCounter++);
}

QCoro::Task<QString> SaveDirMgr::getSaveDirJsonFilepath()
{
    // When getRootpath throws, the path stays empty and the next call tries again; once set, it is
    // reused and leftovers are not looked for again.
    if (m_listFilePath.isEmpty()) {
        try {
            m_listFilePath = m_paths.getRootpath() + kListFileName;
            SaveFileUtils::removeLeftovers(m_listFilePath);
        } catch (const std::exception& e) {
            LogUtils::e(QString::fromUtf8(e.what()));
        }
    }
    // A copy: QCoro moves from an lvalue that is co_returned.
    co_return QString(m_listFilePath);
}
