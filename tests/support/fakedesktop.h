/*
 * Replaces tray, clipboard, file dialogs, launcher, autostart and notifications with objects that
 * live in memory. A test sets the public fields, runs the code that uses the interface and reads
 * the fields back. In the other direction, activate and press emit the interface's signals as if a
 * user had acted.
 */
#pragma once

#include "platform/desktoplauncher.h"
#include "platform/desktopnotifier.h"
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
    // Not tied to shown: show() is recorded even while this is false.
    bool available = true;
    bool shown = false;
    int menuPopUps = 0;
    QIcon icon;
    // Holds the caller's pointers without owning them, so action() may be used only while those
    // actions exist.
    QList<QAction*> menu;

    bool isAvailable() const override { return available; }
    void show(const QIcon& i, const QList<QAction*>& m) override
    {
        shown = true;
        icon = i;
        menu = m;
    }
    // The icon and menu of the last show() stay readable.
    void hide() override { shown = false; }
    void popUpMenu() override { ++menuPopUps; }
    void activate(Activation activation) { Q_EMIT activated(activation); }
    // Gives the first action whose text matches exactly, without looking into submenus, and null
    // when none does or nothing was shown yet.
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
    // Counts calls to setText, also those with an unchanged text. Setting clipText directly leaves
    // it alone, so a test can prepare the clipboard without counting.
    int textWrites = 0;

    QString text() const override { return clipText; }
    void setText(const QString& text) override
    {
        clipText = text;
        ++textWrites;
    }
    QList<QUrl> fileUrls() const override { return urls; }
    // Leaves clipText as it is: text and file URLs are kept side by side, and writing one does not
    // clear the other.
    void setFileUrls(const QList<QUrl>& u) override { urls = u; }
};

class FakeFileDialogs : public FileDialogs
{
public:
    QStringList filesToOpen;
    QString saveTarget;
    QString folder;
    // Written by saveFile, whatever saveTarget answers; it holds the latest suggestion only.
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
    // Each kind of request has its own list in call order. The calls return true, so a caller's
    // handling of failure is not reached through this fake.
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
    // When false, enable and disable return before they change anything, so entry, program and
    // arguments keep their values.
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
        // program and arguments still describe the last successful enable.
        entry = false;
        return true;
    }
};

// Records the notifications asked for; a test presses their buttons.
class FakeDesktopNotifier : public DesktopNotifier
{
public:
    struct Shown
    {
        QString title;
        QString body;
        // Runs parallel to actionKeys: the same index means the same button.
        QStringList actionTexts;
        QStringList actionKeys;
    };
    QList<Shown> shown; // handle n is shown[n - 1]

    quint64 notify(const QString& title, const QString& body, const QList<Action>& actions) override
    {
        Shown notification { title, body, {}, {} };
        for (const Action& action : actions) {
            notification.actionTexts.append(action.text);
            notification.actionKeys.append(action.key);
        }
        shown.append(notification);
        // The size after the append, so the first handle is 1 and the second 2.
        return quint64(shown.size());
    }
    // Presses the button with this label on the notification of that handle.
    void press(quint64 handle, const QString& text)
    {
        // The handle must come from notify and the text must be one of its labels, since at()
        // needs a valid index. Handle 2 reads shown[1]; of two equal labels the first is pressed.
        const Shown& notification = shown.at(qsizetype(handle - 1));
        Q_EMIT actionInvoked(handle, notification.actionKeys.at(notification.actionTexts.indexOf(text)));
    }
};
