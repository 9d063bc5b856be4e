#pragma once

#include "platform/desktoplauncher.h"
#include "platform/filedialogs.h"
#include "platform/sessionautostart.h"
#include "platform/systemclipboard.h"
#include "platform/systemtray.h"

#include <QAction>

// Fakes of the desktop facilities: they record what the views asked for and
// answer what a test sets.
class FakeSystemTray : public SystemTray
{
public:
    bool available = true;
    bool shown = false;
    int menuPopUps = 0;
    QIcon icon;
    QList<QAction*> menu;

    bool isAvailable() const override { return available; }
    void show(const QIcon& i, const QList<QAction*>& m) override
    {
        shown = true;
        icon = i;
        menu = m;
    }
    void hide() override { shown = false; }
    void popUpMenu() override { ++menuPopUps; }
    void activate(Activation activation) { Q_EMIT activated(activation); }
    QAction* action(const QString& text) const
    {
        for (QAction* a : menu) {
            if (a->text() == text)
                return a;
        }
        return nullptr;
    }
};

class FakeSystemClipboard : public SystemClipboard
{
public:
    QString clipText;
    QList<QUrl> urls;
    int textWrites = 0;

    QString text() const override { return clipText; }
    void setText(const QString& text) override
    {
        clipText = text;
        ++textWrites;
    }
    QList<QUrl> fileUrls() const override { return urls; }
    void setFileUrls(const QList<QUrl>& u) override { urls = u; }
};

class FakeFileDialogs : public FileDialogs
{
public:
    QStringList filesToOpen;
    QString saveTarget;
    QString folder;
    QString lastSuggestedName;

    QStringList openFiles() override { return filesToOpen; }
    QString saveFile(const QString& suggestedName) override
    {
        lastSuggestedName = suggestedName;
        return saveTarget;
    }
    QString chooseFolder() override { return folder; }
};

class FakeDesktopLauncher : public DesktopLauncher
{
public:
    QList<QUrl> openedUrls;
    QStringList openedPaths;
    QStringList revealedPaths;

    bool openUrl(const QUrl& url) override
    {
        openedUrls.append(url);
        return true;
    }
    bool openPath(const QString& path) override
    {
        openedPaths.append(path);
        return true;
    }
    bool revealPath(const QString& path) override
    {
        revealedPaths.append(path);
        return true;
    }
};

class FakeSessionAutostart : public SessionAutostart
{
public:
    bool entry = false;
    bool writable = true;
    QString program;
    QStringList arguments;

    bool isEnabled() const override { return entry; }
    bool enable(const QString& p, const QStringList& a) override
    {
        if (!writable)
            return false;
        entry = true;
        program = p;
        arguments = a;
        return true;
    }
    bool disable() override
    {
        if (!writable)
            return false;
        entry = false;
        return true;
    }
};
