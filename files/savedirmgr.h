#pragma once

#include "files/savediritem.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class AppPathMgr;
class Clock;
class QuaymoverMgr;

// The storage spaces of this node: the built-in ones and those the user
// added, which persist in "savedirlist.json". One instance per process.
// Views watch itemsChanged.
class SaveDirMgr : public QObject
{
    Q_OBJECT

public:
    // downloadsFolder: the built-in downloads space's folder where the
    // platform has one (macOS), with trailing separator; it is offered only
    // when it exists at init.
    SaveDirMgr(AppPathMgr& paths, QuaymoverMgr& quaymoverMgr, const Clock& clock,
        std::optional<QString> downloadsFolder = std::nullopt, QObject* parent = nullptr);

    QCoro::Task<> init();
    bool isInited() const { return m_inited; }

    // Default space, downloads space, then user spaces whose folder exists.
    QList<SaveDirItem> getItems() const;
    std::optional<SaveDirItem> getBySdId(const QString& sdId) const;
    // The default space, whether or not its folder exists now; none before
    // init.
    std::optional<SaveDirItem> defaultItem() const { return m_defaultItem; }
    QCoro::Task<SaveDirItem> addAndSaveItem(QString path, QString name);
    // Removes the user space with the item's id; built-in spaces stay.
    QCoro::Task<bool> deleteItem(SaveDirItem item);
    // Records are values here, so a new name is set through the manager:
    // on the space with that id (built-in ones only until the process ends),
    // then the list is saved. False when no space has the id.
    QCoro::Task<bool> renameItem(QString sdId, QString name);
    QCoro::Task<> saveList();
    QString genSid();
    QCoro::Task<QString> getSaveDirJsonFilepath();

    static inline const QString kDefaultSdId = QStringLiteral("sddefault");
    static inline const QString kDownloadsSdId = QStringLiteral("sddefaultdownloads");

Q_SIGNALS:
    // Spaces were loaded, added, removed or renamed.
    void itemsChanged();

private:
    bool loadList();
    void keepUnreadableAside(const QString& filePath);

    AppPathMgr& m_paths;
    QuaymoverMgr& m_quaymoverMgr;
    const Clock& m_clock;
    std::optional<QString> m_downloadsFolder;
    std::optional<SaveDirItem> m_defaultItem;
    std::optional<SaveDirItem> m_downloadsItem;
    QList<SaveDirItem> m_userItems;
    QString m_listFilePath;
    qint64 m_sidCounter = 0;
    bool m_inited = false;
    bool m_keptAside = false;
};
