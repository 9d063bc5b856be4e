/*
 * Runs an update in steps: ask the source for a newer version, fetch the package, compare its
 * digest, hand it to the desktop launcher. The check and the download are coroutines that record
 * their progress in m_checkState and m_downloadState and emit refreshed(), after which views read
 * titleTip() and settingsTip(). The check stores the answer that startUpdate() needs, and
 * install() acts on a finished download. A tip carries the action that a view passes back to
 * run(), which starts the next step.
 */
#include "ui/desktop/settings/updateviewhelper.h"

#include "core/errorreporter.h"
#include "core/logutils.h"
#include "platform/desktoplauncher.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace {
constexpr int kCodeNewVersion = 200;
constexpr int kCodeLatest = 10013;

// Lower-case hex SHA-256 of the file; "" when it cannot be read.
QString fileSha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads the open file to its end in blocks, so a large package is not held in memory as a
    // whole.
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}
}

UpdateViewHelper::UpdateViewHelper(UpdateSource* source, DesktopLauncher& launcher, QString cacheFolder,
    QString versionCode, QObject* parent)
    : QObject(parent)
    , m_source(source)
    , m_launcher(launcher)
    , m_cacheFolder(std::move(cacheFolder))
    , m_versionCode(std::move(versionCode))
{
}

QString UpdateViewHelper::platformName()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    return QStringLiteral("linux");
#endif
}

QString UpdateViewHelper::packagePath(const QString& folder, const QString& url)
{
    // The name comes from the vendor's answer: only its last part, and
    // nothing that climbs out of the folder.
    QString name = QUrl(url).fileName(QUrl::FullyDecoded);
    // fileName() cuts at forward slashes, but a decoded backslash is a separator too on Windows. A
    // last part of "a%5Cb.exe" decodes to "a\b.exe" and is kept as "a_b.exe".
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    // A URL that ends in a slash has an empty last part, and the dot names stand for folders, so
    // these cases get a fixed file name.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("wharfline-update");
    return QDir(folder).filePath(name);
}

QCoro::Task<> UpdateViewHelper::checkUpdate()
{
#ifdef Q_OS_MACOS
    // The state stays NotYet here, so the settings tip stays empty.
    co_return;
#endif
    // A press must always answer, even where there is nothing to ask.
    if (!m_source) {
        m_checkState = CheckState::NoService;
        Q_EMIT refreshed();
        co_return;
    }
    // A new check resets the download state, which would lose a running download or a package
    // ready to install. After a failed download the check may run, and it clears that failure.
    if (m_downloadState == DownloadState::Running || m_downloadState == DownloadState::Done)
        co_return;
    // The helper can be destroyed while the coroutine is suspended. The pointer then turns null,
    // and no member may be touched after the wait without testing it.
    QPointer<UpdateViewHelper> self(this);
    m_downloadState = DownloadState::None;
    m_digestMismatch = false;
    m_checkState = CheckState::Running;
    Q_EMIT refreshed();
    // Keeps its default code of -1 if the check throws, so the flow still reaches Done and the
    // settings row reports a failed check.
    UpdateSource::Answer answer;
    try {
        answer = co_await m_source->check(platformName(), m_versionCode);
    } catch (const std::exception& error) {
        LogUtils::e(QStringLiteral("update check: %1").arg(QString::fromUtf8(error.what())));
    }
    if (!self)
        co_return;
    m_answer = answer;
    m_checkState = CheckState::Done;
    Q_EMIT refreshed();
}

QCoro::Task<> UpdateViewHelper::startUpdate()
{
    // Needs the answer of an earlier check. A second request during a download is dropped, so two
    // downloads cannot write to the same path.
    if (!m_answer || !m_source || m_downloadState == DownloadState::Running)
        co_return;
    QPointer<UpdateViewHelper> self(this);
    m_digestMismatch = false;
    setDownloadState(DownloadState::Running);
    // An offer without an address cannot be fetched; it fails like a download.
    if (!m_answer->url) {
        setDownloadState(DownloadState::Failed);
        co_return;
    }
    // The digest and the path are copied into the coroutine because the helper may be gone after a
    // wait, while hashing and removal still need them.
    const std::optional<QString> expected = m_answer->sha256;
    m_installerPath = packagePath(QDir(m_cacheFolder).filePath(QStringLiteral("update")), *m_answer->url);
    const QString path = m_installerPath;
    bool arrived = false;
    try {
        arrived = co_await m_source->download(*m_answer->url, path);
    } catch (const std::exception& error) {
        LogUtils::e(QStringLiteral("update download: %1").arg(QString::fromUtf8(error.what())));
    }
    if (arrived && expected) {
        // Off the event loop: a package can be large.
        auto hashJob = [path] { return fileSha256(path); };
        // The job holds its own copy of the path and no pointer to the helper, so it can finish on
        // the pool thread whatever happens to the helper.
        QFuture<QString> hashing = QtConcurrent::run(std::move(hashJob));
        const QString actual = co_await hashing;
        // fileSha256() gives lower-case hex, while the announced digest may use capitals. A file
        // that cannot be read gives "", which does not match a real digest and counts as a failed
        // download.
        if (actual.compare(*expected, Qt::CaseInsensitive) != 0) {
            LogUtils::e(QStringLiteral("update package %1 has SHA-256 %2, not %3; removed")
                            .arg(path, actual, *expected));
            QFile::remove(path);
            arrived = false;
            // Set before the state changes below: setDownloadState() emits refreshed(), and
            // titleTip() picks its failure text by this flag.
            if (self)
                m_digestMismatch = true;
        }
    }
    if (self)
        setDownloadState(arrived ? DownloadState::Done : DownloadState::Failed);
}

void UpdateViewHelper::install()
{
    // m_installerPath is already set when a download begins, so the path alone does not show that
    // the file is complete; the Done state does.
    if (m_downloadState != DownloadState::Done)
        return;
#ifdef Q_OS_WIN
    m_launcher.openPath(m_installerPath);
#else
    m_launcher.revealPath(m_installerPath);
#endif
}

void UpdateViewHelper::run(Tip::Action action)
{
    switch (action) {
    case Tip::Action::StartUpdate:
        // The download is not awaited here; views learn its progress and outcome through
        // refreshed().
        startDetached(startUpdate());
        break;
    case Tip::Action::Install:
        install();
        break;
    case Tip::Action::None:
        break;
    }
}

void UpdateViewHelper::setDownloadState(DownloadState state)
{
    // Stored before the signal, so a view that rebuilds in its slot reads the new state.
    m_downloadState = state;
    Q_EMIT refreshed();
}

UpdateViewHelper::Tip UpdateViewHelper::titleTip() const
{
    switch (m_downloadState) {
    case DownloadState::Running:
        return { tr("下载更新中...") };
    case DownloadState::Done:
        return { tr("点击安装更新"), Tip::Action::Install };
    case DownloadState::Failed:
        // Both failures offer StartUpdate again, which fetches with the stored answer and needs no
        // new check.
        return { m_digestMismatch ? tr("安装包校验失败") : tr("下载更新失败"), Tip::Action::StartUpdate };
    case DownloadState::None:
        break;
    }
    // The title bar speaks up just for an offer: a running check, a failed one or code 10013
    // leaves the tip empty.
    if (m_checkState == CheckState::Done && m_answer && m_answer->code == kCodeNewVersion)
        return { tr("有新版本"), Tip::Action::StartUpdate };
    return {};
}

UpdateViewHelper::Tip UpdateViewHelper::settingsTip() const
{
    // Once a download has begun, both views show the same tip. Before that this row reports the
    // check too: code 10013 gives "已是最新版本", and the default -1 falls through to "检查失败".
    if (m_downloadState != DownloadState::None)
        return titleTip();
    switch (m_checkState) {
    case CheckState::NotYet:
        return {};
    case CheckState::Running:
        return { tr("检查更新中...") };
    case CheckState::NoService:
        return { tr("未配置服务") };
    case CheckState::Done:
        break;
    }
    if (!m_answer)
        return {};
    if (m_answer->code == kCodeNewVersion)
        return { tr("点击开始更新版本"), Tip::Action::StartUpdate };
    if (m_answer->code == kCodeLatest)
        return { tr("已是最新版本") };
    return { tr("检查失败") };
}
