#pragma once

#include "ui/desktop/settings/updatesource.h"

#include <QCoreApplication>
#include <QObject>
#include <QString>

#include <optional>

class DesktopLauncher;

// The update flow of the window: the check, the package download on the
// user's request, and what the title bar and the settings row show of it.
// Nothing here starts a download or an installer on its own.
class UpdateViewHelper : public QObject
{
    Q_OBJECT

public:
    // NoService: asked with no update service configured.
    enum class CheckState { NotYet, Running, Done, NoService };
    enum class DownloadState { None, Running, Done, Failed };

    // What a view shows and what a click on it does.
    struct Tip
    {
        enum class Action { None, StartUpdate, Install };
        QString text;
        Action action = Action::None;
        bool operator==(const Tip&) const = default;
    };

    // source may be null: then no check ever runs, and asking for one
    // answers CheckState::NoService.
    UpdateViewHelper(UpdateSource* source, DesktopLauncher& launcher, QString cacheFolder,
        QString versionCode, QObject* parent = nullptr);

    QCoro::Task<> checkUpdate();
    QCoro::Task<> startUpdate();
    // Shows the downloaded package to the user, who installs it with the
    // system's tools; on Windows the installer itself is opened.
    void install();
    void run(Tip::Action action);

    Tip titleTip() const;
    Tip settingsTip() const;

    CheckState checkState() const { return m_checkState; }
    DownloadState downloadState() const { return m_downloadState; }
    QString installerPath() const { return m_installerPath; }
    bool hasSource() const { return m_source != nullptr; }

    // The platform the service is asked about: the one this runs on.
    static QString platformName();
    // Where a package from url is kept: its own name, made safe, in folder.
    static QString packagePath(const QString& folder, const QString& url);

Q_SIGNALS:
    // Both views rebuild.
    void refreshed();

private:
    void setDownloadState(DownloadState state);

    UpdateSource* m_source;
    DesktopLauncher& m_launcher;
    QString m_cacheFolder;
    QString m_versionCode;
    std::optional<UpdateSource::Answer> m_answer;
    CheckState m_checkState = CheckState::NotYet;
    DownloadState m_downloadState = DownloadState::None;
    // The last download arrived but did not match the digest it was named with.
    bool m_digestMismatch = false;
    QString m_installerPath;
};
