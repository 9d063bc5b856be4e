/*
 * Keeps one shared text with the time of its last change, stores it encrypted in a file and
 * exchanges it with peers by comparing those times. init() loads the file once, and the entry
 * points that need the stored text call it themselves. Local edits pass through onUpdate() and a
 * throttled save, while texts taken from peers are saved at once. The coroutines check after each
 * fetch whether the manager still exists before they touch it.
 */
#include "clipboard/shareclipboardmgr.h"

#include "core/errorreporter.h"
#include "core/jsonutils.h"
#include "core/logutils.h"
#include "core/savefileutils.h"
#include "core/sharepreferenceutils.h"
#include "peers/transfernodemgr.h"
#include "platform/clock.h"

#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <stdexcept>

ShareClipBoardMgr::ShareClipBoardMgr(QString filePath, DataProtectUtils cipher, const Clock& clock,
    TransferNodeMgr& nodeMgr, SharePreferenceUtils& prefs, FetchShareContent fetch, QObject* parent)
    : QObject(parent)
    , m_filePath(std::move(filePath))
    , m_cipher(std::move(cipher))
    , m_clock(clock)
    , m_nodeMgr(nodeMgr)
    , m_prefs(prefs)
    , m_fetch(std::move(fetch))
    , m_autoSync(prefs.getBool(SettingsKeys::kAutoSyncClipboard, true))
{
    m_throttle.setSingleShot(true);
    m_throttle.setInterval(kSaveThrottleMs);
    connect(&m_throttle, &QTimer::timeout, this, &ShareClipBoardMgr::onThrottleEnd);
}

ShareClipBoardMgr::~ShareClipBoardMgr()
{
    // An edit still waiting for the throttle timer would be lost otherwise.
    if (m_savePending)
        save();
}

void ShareClipBoardMgr::init()
{
    if (m_inited)
        return;
    m_inited = true; // a failed read is not tried again in this run
    SaveFileUtils::removeLeftovers(m_filePath);
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // If the content cannot be read as a bean, the text held in memory stays as it was and no
    // signal is sent.
    const QString plain = m_cipher.decryptText(QString::fromLatin1(file.readAll()));
    const auto json = JsonUtils::parse(plain.toStdString());
    if (const auto bean = ShareContentBean::fromJson(json)) {
        m_shareContent = *bean;
        Q_EMIT shareContentChanged();
    }
}

void ShareClipBoardMgr::onUpdate(const QString& text)
{
    init();
    // Setting the same text again does not renew its time, so it does not look newer to peers.
    if (text == m_shareContent.content)
        return;
    m_shareContent.content = text;
    m_shareContent.lastModifyTimeMs = m_clock.nowMs();
    Q_EMIT shareContentChanged();
    m_savePending = true;
    if (!m_throttle.isActive())
        onThrottleEnd();
}

void ShareClipBoardMgr::onThrottleEnd()
{
    // The first edit is saved at once and starts the timer. Further edits during the interval only
    // mark a save as pending, so three of them lead to one write of the last text when it ends. An
    // interval without edits stops here and leaves the timer off.
    if (!m_savePending)
        return;
    save();
    m_savePending = false;
    m_throttle.start();
}

void ShareClipBoardMgr::save()
{
    const QString cipher = m_cipher.encryptText(QString::fromStdString(m_shareContent.toJson().dump()));
    // An empty result leaves the existing file untouched.
    if (cipher.isEmpty())
        return;
    SaveFileUtils::replaceWhole(m_filePath, cipher.toLatin1());
}

QCoro::Task<bool> ShareClipBoardMgr::syncShareContent()
{
    init();
    QPointer<ShareClipBoardMgr> alive(this);
    QList<ShareContentBean> kept;
    const auto peers = m_nodeMgr.getNodeList();
    for (const auto& peer : peers) {
        const auto result = co_await m_fetch(*peer->transferNode);
        if (!alive)
            co_return false;
        if (!result.isSuccessful())
            continue;
        // A peer that fails to answer is skipped, but an answer without data ends the whole sync,
        // and the texts collected so far are dropped.
        if (!result.data)
            throw std::runtime_error("shared text of a peer is unreadable");
        kept.append(*result.data);
    }
    if (kept.isEmpty())
        co_return false;
    // Newest first; among equal times the earlier peer in the list.
    std::stable_sort(kept.begin(), kept.end(), [](const ShareContentBean& a, const ShareContentBean& b) {
        return a.lastModifyTimeMs > b.lastModifyTimeMs;
    });
    // Equal times favour the peer: with 200 held here, a peer's 200 is taken and a peer's 199 is
    // not.
    if (kept.first().lastModifyTimeMs < m_shareContent.lastModifyTimeMs)
        co_return false;
    m_shareContent = kept.first();
    save();
    Q_EMIT shareContentChanged();
    co_return true;
}

void ShareClipBoardMgr::setAutoSyncEnabled(bool enabled)
{
    m_autoSync = enabled;
    m_prefs.setBool(SettingsKeys::kAutoSyncClipboard, enabled);
}

qint64 ShareClipBoardMgr::lastModifyTimeMs()
{
    init();
    return m_shareContent.lastModifyTimeMs;
}

void ShareClipBoardMgr::onPeerShareTime(const QString& peerUuid, qint64 timeMs)
{
    if (!m_autoSync || timeMs <= lastModifyTimeMs() || m_asking.contains(peerUuid))
        return;
    // Marked before the task is called, because a QCoro task runs at once up to its first
    // suspension. If the peer is not listed, it ends and removes the mark right there; a later
    // insert would block this peer for good.
    m_asking.insert(peerUuid);
    startDetached(takeNewerTextOf(peerUuid)); // the push that told us is answered meanwhile
}

QCoro::Task<> ShareClipBoardMgr::takeNewerTextOf(QString peerUuid)
{
    QPointer<ShareClipBoardMgr> alive(this);
    // Runs on every way out, so the peer can be asked again. It captures by value and checks
    // alive, as the manager may be gone by then.
    const auto asked = qScopeGuard([alive, peerUuid] {
        if (alive)
            alive->m_asking.remove(peerUuid);
    });
    std::shared_ptr<TransferNodeWrap> peer;
    for (const auto& wrap : m_nodeMgr.getNodeList()) {
        if (wrap->transferNode->nodeUuid == peerUuid)
            peer = wrap;
    }
    if (!peer)
        co_return;
    // The shared pointer in peer keeps the node alive during the fetch, even if it leaves the
    // list.
    const auto result = co_await m_fetch(*peer->transferNode);
    if (!alive)
        co_return;
    if (!result.isSuccessful() || !result.data) {
        LogUtils::d(QStringLiteral("auto-sync: no text from ") + peerUuid);
        co_return;
    }
    // An edit here while the answer was on its way wins over an older text.
    if (result.data->lastModifyTimeMs <= m_shareContent.lastModifyTimeMs)
        co_return;
    m_shareContent = *result.data;
    save();
    Q_EMIT shareContentChanged();
}
