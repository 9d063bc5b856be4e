/*
 * Runs the panels of the main window through one shared check of keyboard focus and closing. A
 * table pairs each panel with a function that opens it and returns its widget; the loop opens a
 * panel, presses Tab and Backtab while checking where the focus lands, then closes it by Esc or by
 * its close button. Panels with a close button are opened afresh for a second pass, so neither way
 * of closing depends on the other. Each panel is deleted before the next one opens.
 */
#include "ui/desktop/devices/addsavedirdialog.h"
#include "ui/desktop/devices/qrcodedialog.h"
#include "ui/desktop/devices/serveraddressdialog.h"
#include "ui/desktop/explorer/conflictdialog.h"
#include "ui/desktop/kit/alertdialog.h"
#include "ui/desktop/kit/dialogviewhelper.h"
#include "ui/desktop/settings/feedbackdialog.h"
#include "ui/desktop/settings/settingsdialog.h"
#include "ui/desktop/shell/uploadtargetdialog.h"
#include "ui/desktop/transfers/transferlistpage.h"

#include "tests/ui/desktop/dialogprobes.h"
#include "tests/ui/desktop/mainpagefixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QTest>

#include <functional>

namespace {
using PanelFixture = MainWindowFixture;

// The close button of a panel, where it has one.
QAbstractButton* closeButtonOf(QWidget* panel)
{
    // Hidden buttons are skipped, so a panel that keeps its close button out of sight counts as
    // having none and the caller gets null.
    for (auto* button : panel->findChildren<QAbstractButton*>()) {
        if (button->accessibleName() == QCoreApplication::translate("PageWidgets", "关闭")
            && button->isVisible())
            return button;
    }
    return nullptr;
}

bool closed(const QPointer<QWidget>& panel)
{
    // A panel may delete itself on closing or merely hide. QPointer turns null in the first case,
    // so both count as closed, and the null test has to come before isVisible().
    return waitUntil([&] { return !panel || !panel->isVisible(); }, 2000);
}
}

// Every box shown inside the window keeps the keyboard to itself, and Esc
// or its close button closes it.
TEST_F(PanelFixture, TabStaysInsideAndEscOrCloseButtonCloses)
{
    struct Panel
    {
        const char* name;
        // Must return while the panel is still up, because the loop sends its keys afterwards; a
        // call that blocked until closing would hang the test.
        std::function<QWidget*()> open;
        // False leaves out the close button pass, so such a panel is opened once, for Esc only.
        bool hasCloseButton;
    };
    const Panel panels[] = {
        { "settings",
            [&]() -> QWidget* {
                // The call's result is not used here; the widget is looked up by its type in the
                // window afterwards.
                page->openSettings();
                return openDialog<SettingsDialog>(window.get());
            },
            true },
        { "transfer list",
            [&]() -> QWidget* {
                page->openTransferList();
                return openDialog<TransferListPage>(window.get());
            },
            true },
        { "feedback",
            [&]() -> QWidget* {
                return FeedBackViewHelper::showFBDialog(window.get(), app->vendor(), app->config());
            },
            true },
        { "server address",
            [&]() -> QWidget* {
                auto* dialog = new ServerAddressDialog(window.get(), app->selfNode().addressList(), 51016);
                dialog->open();
                return dialog;
            },
            true },
        { "QR code",
            [&]() -> QWidget* { return QrCodeDialog::showQrCode(window.get(), QStringLiteral("text")); },
            false },
        { "text input",
            [&]() -> QWidget* {
                return DialogViewHelper::showCommonTextInputDialog(
                    window.get(), [](const QString&) { return true; }, QStringLiteral("hint"));
            },
            false },
        { "alert",
            [&]() -> QWidget* {
                return DialogViewHelper::showCommonAlertDialog(window.get(), QStringLiteral("sure?"), [] {});
            },
            false },
        { "conflict",
            [&]() -> QWidget* {
                auto* dialog = new ConflictDialog(window.get(), QStringLiteral("a.txt"), true);
                dialog->open();
                return dialog;
            },
            false },
        { "new space",
            [&]() -> QWidget* {
                auto* dialog = new AddSaveDirDialog(window.get(), context().fileDialogs);
                dialog->open();
                return dialog;
            },
            false },
        { "send to device",
            [&]() -> QWidget* {
                auto* dialog = new UploadTargetDialog(window.get(), {}, 1);
                dialog->open();
                return dialog;
            },
            false },
    };
    for (const Panel& p : panels) {
        for (const bool byEscape : { true, false }) {
            if (!byEscape && !p.hasCloseButton)
                continue;
            // Names the pass in any failure message, for example "settings / close button", since
            // all panels share the assertions below.
            SCOPED_TRACE(std::string(p.name) + (byEscape ? " / Esc" : " / close button"));
            QPointer<QWidget> panel = p.open();
            ASSERT_TRUE(panel && panel->isVisible());
            // Steps 0, 3, 6 and 9 go backwards and the other eight forwards. Starting with Backtab
            // tries the backward edge from the initial focus at once, and the net four steps
            // forward move through the panel.
            for (int i = 0; i < 12; ++i) {
                QTest::keyClick(QApplication::focusWidget(), i % 3 ? Qt::Key_Tab : Qt::Key_Backtab);
                QWidget* focus = QApplication::focusWidget();
                // Focus on the panel itself is allowed as well as on a child. No focus at all
                // fails too, which also keeps the next keyClick from getting a null widget.
                ASSERT_TRUE(focus == panel || panel->isAncestorOf(focus))
                    << "focus left for " << (focus ? focus->metaObject()->className() : "nothing");
            }
            if (byEscape) {
                // Sent to the focused widget, as a real key press would be, so a child that
                // swallows Esc makes the panel fail.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            } else {
                QAbstractButton* close = closeButtonOf(panel);
                ASSERT_NE(close, nullptr);
                close->click();
            }
            EXPECT_TRUE(closed(panel));
            // Removes a panel that only hid itself, so it can't be found or take focus in the next
            // pass. If it has already deleted itself, the pointer is null and this does nothing.
            delete panel.data();
        }
    }
}
