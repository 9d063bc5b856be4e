/*
 * Checks the shared desktop widgets and helpers, mostly on a real shown window: dialogs, loading
 * overlay, toasts, context menu, clipboard, file choosing and saving, and small view parts. Clicks
 * and many keys go through the window, so stacking and focus decide who gets them as they would
 * for a user. Effects often land a turn later, so a test acts, calls settle() or waitUntil(), and
 * then looks at widgets, callback counters or files. Gate holds a coroutine open while a test
 * clicks, cancels or deletes something under it.
 */
#include "tests/support/fakedesktop.h"
#include "tests/support/testutils.h"
#include "ui/desktop/kit/clipboardutils.h"
#include "ui/desktop/kit/commonviewhelper.h"
#include "ui/desktop/kit/contextmenu.h"
#include "ui/desktop/kit/dialogviewhelper.h"
#include "ui/desktop/kit/dtcommonviewhelper.h"
#include "ui/desktop/kit/fileselector.h"
#include "ui/desktop/kit/loadingoverlay.h"
#include "ui/desktop/kit/measuresize.h"
#include "ui/desktop/kit/roundcornercontainer.h"
#include "ui/desktop/kit/svgutils.h"
#include "ui/desktop/kit/toastutils.h"
#include "ui/desktop/kit/toastview.h"
#include "ui/desktop/kit/topicontextview.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

#include <stdexcept>

namespace {

// A shown 850×600 window with an ordinary button and field on it, as a page
// would have.
class CommonViewsTest : public ::testing::Test
{
public:
    // The window owns button and field as its children. It has to be active as well as shown,
    // because focusWidget() and key shortcuts depend on the active window.
    void SetUp() override
    {
        window.resize(850, 600);
        button = new QPushButton(QStringLiteral("under"), &window);
        button->setGeometry(100, 100, 120, 40);
        field = new QLineEdit(&window);
        field->setGeometry(100, 200, 200, 30);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Runs everything queued so far, the next turn's work included.
    static void settle()
    {
        // A zero timer fires after the loop has handled what was queued, so ran marks the end of a
        // whole turn.
        bool ran = false;
        QTimer::singleShot(0, [&ran] { ran = true; });
        ASSERT_TRUE(waitUntil([&ran] { return ran; }));
        // Deferred deletes are sent by hand, as a nested event loop may leave them waiting;
        // without that, a QPointer to a closed dialog might not be null yet.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A real click: the window finds the widget under the pointer.
    void clickAt(QPoint positionInWindow)
    {
        // Sent to the QWindow and not to a widget: an overlay or dialog lying on top then takes
        // the click, which many checks below rely on.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, positionInWindow);
        settle();
    }

    void clickOn(QWidget* widget) { clickAt(widget->mapTo(&window, widget->rect().center())); }

    static QPushButton* buttonNamed(QWidget* root, const QString& text)
    {
        for (auto* candidate : root->findChildren<QPushButton*>()) {
            if (candidate->text() == text)
                return candidate;
        }
        // A function that returns a value can't ASSERT, so the failure is recorded and the caller
        // gets null.
        ADD_FAILURE() << "no button " << text.toStdString();
        return nullptr;
    }

    QString toast() { return ToastUtils::currentToastText(&window); }

    QWidget window;
    QPushButton* button;
    QLineEdit* field;
};

// A gate for a waiting coroutine: armed, it holds until release() fires it.
struct Gate
{
    QTimer timer;
    // The timer repeats every minute, so a coroutine awaiting it stays suspended well past a
    // test's steps. start(0) in release() restarts it with no interval, and the next turn resumes
    // the coroutine.
    Gate() { timer.start(std::chrono::minutes(1)); }
    void release() { timer.start(0); }
};

// ---- Text input dialog ----

QCoro::Task<bool> answerWhenReleased(Gate* gate, bool answer)
{
    co_await gate->timer;
    co_return answer;
}

TEST_F(CommonViewsTest, EmptyInputIsRefusedWhenNotAllowed)
{
    int calls = 0;
    TextInputDialogOptions options;
    options.canInputEmpty = false;
    // The comma counts the call and then answers true, which would close the dialog if it were
    // ever reached.
    QPointer<TextInputDialog> dialog = DialogViewHelper::showCommonTextInputDialog(
        &window, [&](const QString&) { return ++calls, true; }, QStringLiteral("名称"), options);

    clickOn(buttonNamed(dialog, QStringLiteral("确定")));

    EXPECT_EQ(toast(), QStringLiteral("输入不能为空"));
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
}

TEST_F(CommonViewsTest, EmptyInputIsConfirmedWhenAllowed)
{
    QStringList seen;
    // No options given: empty input is allowed by default, so the callback gets one empty string.
    QPointer<TextInputDialog> dialog = DialogViewHelper::showCommonTextInputDialog(
        &window, [&](const QString& text) { return seen.append(text), true; }, QString());

    clickOn(buttonNamed(dialog, QStringLiteral("确定")));

    EXPECT_EQ(seen, QStringList { QString() });
    EXPECT_FALSE(dialog);
}

TEST_F(CommonViewsTest, RefusedConfirmationKeepsTheDialogAndItsText)
{
    QStringList seen;
    bool answer = false;
    TextInputDialogOptions options;
    options.initText = QStringLiteral("abc");
    // answer is captured by reference, so the same dialog is refused first and accepted after the
    // flip to true.
    QPointer<TextInputDialog> dialog = DialogViewHelper::showCommonTextInputDialog(
        &window, [&](const QString& text) { return seen.append(text), answer; }, QString(), options);
    auto* edit = dialog->findChild<QPlainTextEdit*>();
    ASSERT_TRUE(edit);
    // The dialog focuses its field and puts the cursor after the initial text, so typing d gives
    // abcd.
    ASSERT_EQ(QApplication::focusWidget(), edit);
    QTest::keyClicks(edit, QStringLiteral("d"));

    clickOn(buttonNamed(dialog, QStringLiteral("确定")));
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->text(), QStringLiteral("abcd"));

    answer = true;
    clickOn(buttonNamed(dialog, QStringLiteral("确定")));
    EXPECT_EQ(seen, (QStringList { QStringLiteral("abcd"), QStringLiteral("abcd") }));
    EXPECT_FALSE(dialog);
}

TEST_F(CommonViewsTest, WaitingConfirmationRunsOnceAndClosesOnItsAnswer)
{
    Gate gate;
    int calls = 0;
    // Confirm also takes a callback that returns a task. The dialog then stays open until the task
    // gives its answer.
    TextInputDialog::Confirm confirm = [&](QString) {
        ++calls;
        return answerWhenReleased(&gate, true);
    };
    QPointer<TextInputDialog> dialog
        = DialogViewHelper::showCommonTextInputDialog(&window, std::move(confirm), QString());

    QPushButton* ok = buttonNamed(dialog, QStringLiteral("确定"));
    clickOn(ok);
    clickOn(ok);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(dialog);

    gate.release();
    EXPECT_TRUE(waitUntil([&] { return dialog.isNull(); }));
}

TEST_F(CommonViewsTest, DialogCancelledWhileConfirmationWaitsIgnoresTheAnswer)
{
    Gate gate;
    bool answered = false;
    // After the wait this coroutine still uses its captures, which live in the lambda object and
    // not in the coroutine's frame. The callable therefore has to stay alive until the task ends,
    // though the dialog is long gone.
    TextInputDialog::Confirm confirm = [&](QString) -> QCoro::Task<bool> {
        const bool answer = co_await answerWhenReleased(&gate, true);
        answered = true;
        co_return answer;
    };
    QPointer<TextInputDialog> dialog
        = DialogViewHelper::showCommonTextInputDialog(&window, std::move(confirm), QString());
    clickOn(buttonNamed(dialog, QStringLiteral("确定")));
    clickOn(buttonNamed(dialog, QStringLiteral("取消")));
    ASSERT_TRUE(dialog.isNull());

    // The answer now arrives for a dialog already deleted. settle() lets the code after it run
    // too, so that a touch of the dead dialog would happen inside this test.
    gate.release();
    EXPECT_TRUE(waitUntil([&] { return answered; }));
    settle();
}

TEST_F(CommonViewsTest, TextDialogClosesOnlyByItsButtonsAndKeys)
{
    // Cancel and escape close without asking the callback, enter asks it once, and a click outside
    // does nothing, unlike with an alert or a context menu.
    struct Case
    {
        const char* name;
        std::function<void(CommonViewsTest&, TextInputDialog*)> act;
        bool closes;
        int confirms;
    };
    const Case cases[] = {
        { "cancel",
            [](CommonViewsTest& t, TextInputDialog* d) { t.clickOn(buttonNamed(d, QStringLiteral("取消"))); },
            true, 0 },
        { "escape",
            [](CommonViewsTest&, TextInputDialog* d) { QTest::keyClick(d->focusWidget(), Qt::Key_Escape); },
            true, 0 },
        { "enter",
            [](CommonViewsTest&, TextInputDialog* d) { QTest::keyClick(d->focusWidget(), Qt::Key_Return); },
            true, 1 },
        { "click outside", [](CommonViewsTest& t, TextInputDialog*) { t.clickAt(QPoint(5, 5)); }, false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int confirms = 0;
        QPointer<TextInputDialog> dialog = DialogViewHelper::showCommonTextInputDialog(
            &window, [&](const QString&) { return ++confirms, true; }, QString());
        c.act(*this, dialog);
        settle();
        EXPECT_EQ(dialog.isNull(), c.closes);
        EXPECT_EQ(confirms, c.confirms);
        // Deletes what a case left open; for a closed dialog the pointer is null and delete does
        // nothing.
        delete dialog;
    }
}

TEST_F(CommonViewsTest, ShiftEnterBreaksALineInsteadOfConfirming)
{
    int confirms = 0;
    QPointer<TextInputDialog> dialog = DialogViewHelper::showCommonTextInputDialog(
        &window, [&](const QString&) { return ++confirms, true; }, QString());
    auto* edit = dialog->findChild<QPlainTextEdit*>();
    QTest::keyClicks(edit, QStringLiteral("a"));
    QTest::keyClick(edit, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(edit, QStringLiteral("b"));
    EXPECT_EQ(dialog->text(), QStringLiteral("a\nb"));
    EXPECT_EQ(confirms, 0);
    delete dialog;
}

TEST_F(CommonViewsTest, MaskedFieldShowsBulletsAndKeepsTheText)
{
    QString seen;
    TextInputDialogOptions options;
    options.masked = true;
    QPointer<TextInputDialog> dialog = DialogViewHelper::showCommonTextInputDialog(
        &window, [&](const QString& text) { return seen = text, true; }, QString(), options);
    auto* edit = dialog->findChild<QLineEdit*>();
    ASSERT_TRUE(edit);
    QTest::keyClicks(edit, QStringLiteral("pw12"));
    EXPECT_EQ(edit->displayText(), QString(4, QChar(0x2022)));
    // The button in the field shows the text and hides it again.
    auto* reveal = edit->findChild<QToolButton*>();
    ASSERT_TRUE(reveal);
    EXPECT_EQ(reveal->toolTip(), QStringLiteral("显示密码"));
    reveal->click();
    EXPECT_EQ(edit->displayText(), QStringLiteral("pw12"));
    EXPECT_EQ(reveal->toolTip(), QStringLiteral("隐藏密码"));
    reveal->click();
    EXPECT_EQ(edit->displayText(), QString(4, QChar(0x2022)));
    // Key_Enter is the keypad's key, Key_Return the main one; both have to confirm.
    QTest::keyClick(edit, Qt::Key_Enter);
    settle();
    EXPECT_EQ(seen, QStringLiteral("pw12"));
    EXPECT_FALSE(dialog);
}

TEST_F(CommonViewsTest, FieldErrorShowsUnderTheFieldWithTheTextSelectedUntilEdited)
{
    // The plain and the masked field are different widget classes, so each rule is run on both.
    for (bool masked : { false, true }) {
        SCOPED_TRACE(masked ? "masked" : "plain");
        TextInputDialogOptions options;
        options.masked = masked;
        options.initText = QStringLiteral("abc");
        auto* dialog = DialogViewHelper::showCommonTextInputDialog(
            &window, [](const QString&) { return false; }, QString(), options);
        auto* error = dialog->findChild<QLabel*>(QStringLiteral("fieldError"));
        ASSERT_TRUE(error);
        EXPECT_FALSE(error->isVisible());
        dialog->setFieldError(QStringLiteral("不对"));
        EXPECT_TRUE(error->isVisible());
        EXPECT_EQ(error->text(), QStringLiteral("不对"));
        // Hides the fixture's field: this is the dialog's, found by focus, so setFieldError() must
        // also have left the focus there.
        QWidget* field = QApplication::focusWidget();
        if (auto* line = qobject_cast<QLineEdit*>(field))
            EXPECT_EQ(line->selectedText(), QStringLiteral("abc"));
        else if (auto* lines = qobject_cast<QPlainTextEdit*>(field))
            EXPECT_EQ(lines->textCursor().selectedText(), QStringLiteral("abc"));
        else
            FAIL() << "the field has not the focus";
        // With all of abc selected, one key replaces it and gives x, not abcx. The edit also takes
        // the error away.
        QTest::keyClicks(field, QStringLiteral("x"));
        EXPECT_EQ(dialog->text(), QStringLiteral("x")) << "typing replaces the refused text";
        EXPECT_FALSE(error->isVisible());
        delete dialog;
    }
}

TEST_F(CommonViewsTest, MaxLengthCutsTypedText)
{
    for (bool masked : { false, true }) {
        SCOPED_TRACE(masked ? "masked" : "plain");
        TextInputDialogOptions options;
        options.masked = masked;
        options.maxLength = 20;
        options.initText = QString(18, QLatin1Char('a'));
        auto* dialog = DialogViewHelper::showCommonTextInputDialog(
            &window, [](const QString&) { return true; }, QString(), options);
        // 18 letters are there and five more are typed; only b and c fit under 20, and def is
        // dropped.
        QTest::keyClicks(dialog->focusWidget(), QStringLiteral("bcdef"));
        EXPECT_EQ(dialog->text(), QString(18, QLatin1Char('a')) + QStringLiteral("bc"));
        delete dialog;
    }
}

TEST_F(CommonViewsTest, DialogWidthFollowsTheOptionWithinTheWindow)
{
    struct Case
    {
        int width;
        int expected;
        int expectedIn600; // after the window narrows to 600
    };
    // Width 0 means the default of 420. A larger wish is cut to the window less 40: 850 - 40 =
    // 810, and after narrowing 600 - 40 = 560. The other two still fit and keep their width.
    for (const Case c : { Case { 0, 420, 420 }, Case { 300, 300, 300 }, Case { 2000, 810, 560 } }) {
        SCOPED_TRACE(c.width);
        window.resize(850, 600);
        TextInputDialogOptions options;
        options.width = c.width;
        auto* dialog = DialogViewHelper::showCommonTextInputDialog(
            &window, [](const QString&) { return true; }, QString(), options);
        auto* card = dialog->findChild<RoundCornerContainer*>();
        EXPECT_EQ(card->width(), c.expected);
        EXPECT_EQ(card->geometry().center().x(), window.rect().center().x());

        // No settle() after this: dialog and card must follow the window within resize() itself.
        window.resize(600, 400);
        EXPECT_EQ(dialog->geometry(), window.rect());
        EXPECT_EQ(card->width(), c.expectedIn600);
        EXPECT_EQ(card->geometry().center().x(), window.rect().center().x());
        delete dialog;
    }
}

TEST_F(CommonViewsTest, TabStaysInsideTheDialog)
{
    field->setFocus();
    auto* dialog = DialogViewHelper::showCommonTextInputDialog(
        &window, [](const QString&) { return true; }, QString());
    QSet<QWidget*> visited;
    // Six Tabs over three stops go round twice, so a step out to the window's own widgets would
    // show up as an extra entry in the set.
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(window.windowHandle(), Qt::Key_Tab, Qt::NoModifier);
        visited.insert(QApplication::focusWidget());
    }
    EXPECT_EQ(visited.size(), 3); // the field and the two buttons
    for (QWidget* w : visited)
        EXPECT_TRUE(dialog->isAncestorOf(w));
    QTest::keyClick(window.windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget()));

    dialog->close();
    EXPECT_EQ(QApplication::focusWidget(), field);
}

// ---- Alert dialog ----

TEST_F(CommonViewsTest, AlertAnswers)
{
    // Each way out closes an alert, the click outside included, but only yes runs the callback.
    struct Case
    {
        const char* name;
        std::function<void(CommonViewsTest&, AlertDialog*)> act;
        int yeses;
    };
    const Case cases[] = {
        { "yes", [](CommonViewsTest& t, AlertDialog* d) { t.clickOn(buttonNamed(d, QStringLiteral("是"))); },
            1 },
        { "no", [](CommonViewsTest& t, AlertDialog* d) { t.clickOn(buttonNamed(d, QStringLiteral("否"))); },
            0 },
        { "click outside", [](CommonViewsTest& t, AlertDialog*) { t.clickAt(QPoint(5, 5)); }, 0 },
        { "escape",
            [](CommonViewsTest&, AlertDialog*) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            },
            0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int yeses = 0;
        bool closedBeforeYes = false;
        // Declared before the call because the callback reads it; by the time yes is clicked it
        // holds the dialog.
        QPointer<AlertDialog> dialog;
        dialog = DialogViewHelper::showCommonAlertDialog(&window, QStringLiteral("删除吗？"), [&] {
            ++yeses;
            // Null or hidden both count as closed; the callback is to run after the alert has
            // gone.
            closedBeforeYes = !dialog || !dialog->isVisible();
        });
        EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget()));
        c.act(*this, dialog);
        settle();
        EXPECT_TRUE(dialog.isNull());
        EXPECT_EQ(yeses, c.yeses);
        EXPECT_TRUE(yeses == 0 || closedBeforeYes);
    }
}

TEST_F(CommonViewsTest, ToastShowsAboveAnOpenDialog)
{
    auto* dialog = DialogViewHelper::showCommonAlertDialog(&window, QStringLiteral("m"), {});
    ToastUtils::showShortToast(dialog, QStringLiteral("上面"));
    settle();
    auto* toastView = window.findChild<ToastView*>();
    ASSERT_TRUE(toastView);
    // A parent's children are in stacking order, the last on top. Were the toast not a direct
    // child of the window, indexOf() would give -1 and fail the check.
    const QObjectList& stack = window.children();
    EXPECT_GT(stack.indexOf(toastView), stack.indexOf(dialog));
    delete dialog;
}

// ---- Loading overlay ----

TEST_F(CommonViewsTest, OverlayTakesClicksAndKeys)
{
    // The click and the shortcut are first shown to work, so that the counts that stand still
    // later are due to the overlay.
    QSignalSpy clicked(button, &QPushButton::clicked);
    clickOn(button);
    ASSERT_EQ(clicked.count(), 1); // the click reaches the button without the overlay
    QShortcut paste(QKeySequence(Qt::CTRL | Qt::Key_V), &window);
    QSignalSpy pasted(&paste, &QShortcut::activated);
    QTest::keyClick(window.windowHandle(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(pasted.count(), 1);

    LoadingOverlay* overlay = LoadingOverlay::of(&window);
    field->setFocus();
    overlay->show();
    clickOn(button);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(overlay->isVisible()); // a click does not dismiss it
    // None of the three may get through: no x in the field, no focus moved by Tab, no paste.
    QTest::keyClick(window.windowHandle(), Qt::Key_X);
    QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
    QTest::keyClick(window.windowHandle(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(pasted.count(), 1);
    EXPECT_EQ(QApplication::focusWidget(), overlay);

    overlay->dismiss();
    EXPECT_EQ(QApplication::focusWidget(), field);
    clickOn(button);
    EXPECT_EQ(clicked.count(), 2);
}

TEST_F(CommonViewsTest, OverlayShownTwiceIsOneAndOneDismissalHidesIt)
{
    // of() accepts any widget and finds the overlay of its window, so field, button and window
    // share one.
    LoadingOverlay* overlay = LoadingOverlay::of(field);
    overlay->show();
    LoadingOverlay::of(button)->show();
    EXPECT_EQ(LoadingOverlay::of(&window), overlay);
    EXPECT_EQ(window.findChildren<LoadingOverlay*>().size(), 1);
    // show() and dismiss() don't count: two shows need one dismissal. With wrapped tasks, further
    // down, the overlay waits for the last.
    overlay->dismiss();
    EXPECT_FALSE(overlay->isVisible());
}

TEST_F(CommonViewsTest, OverlayStaysAboveContentShownLater)
{
    LoadingOverlay* overlay = LoadingOverlay::of(&window);
    overlay->show();
    // A new child goes on top of its siblings, so the overlay has to raise itself above it;
    // settle() gives it the turn to do so.
    auto* late = new QPushButton(QStringLiteral("late"), &window);
    late->setGeometry(400, 100, 100, 40);
    late->show();
    settle();
    QSignalSpy clicked(late, &QPushButton::clicked);
    clickOn(late);
    EXPECT_EQ(clicked.count(), 0);
    overlay->dismiss();
}

TEST_F(CommonViewsTest, WrappedTaskRunsUnderTheOverlay)
{
    LoadingOverlay* overlay = LoadingOverlay::of(&window);
    bool shownDuringTask = false;
    // This task ends without suspending, yet the overlay must be up before the task's first line
    // and hidden again by the time runTask() returns.
    runTask(CommonViewHelper::asyncWrapWithLoadingEx(&window, [&]() -> QCoro::Task<> {
        shownDuringTask = overlay->isVisible();
        co_return;
    }));
    EXPECT_TRUE(shownDuringTask);
    EXPECT_FALSE(overlay->isVisible());
}

TEST_F(CommonViewsTest, FailingWrappedTaskHidesTheOverlayAndIsLogged)
{
    LogCapture log;
    LoadingOverlay* overlay = LoadingOverlay::of(&window);
    auto fail = []() -> QCoro::Task<> {
        // The sleep puts the throw after a suspension, so the wrapper has to catch it on resuming
        // and not in the first call.
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        throw std::runtime_error("disk gone");
    };
    EXPECT_NO_THROW(runTask(CommonViewHelper::asyncWrapWithLoadingEx(&window, fail)));
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_TRUE(log.console.contains(QStringLiteral("disk gone")));
}

TEST_F(CommonViewsTest, OverlayStaysUntilTheLastOfTwoWrappedTasksEnds)
{
    LoadingOverlay* overlay = LoadingOverlay::of(&window);
    Gate first;
    Gate second;
    // Named lambdas, not temporaries: their captures must stay alive while the coroutines wait.
    auto waitFirst = [&first]() -> QCoro::Task<> { co_await first.timer; };
    auto waitSecond = [&second]() -> QCoro::Task<> { co_await second.timer; };
    // A task starts as soon as it is called, so both are under way before either is awaited.
    QCoro::Task<> one = CommonViewHelper::asyncWrapWithLoadingEx(&window, waitFirst);
    QCoro::Task<> two = CommonViewHelper::asyncWrapWithLoadingEx(&window, waitSecond);
    first.release();
    runTask(std::move(one));
    EXPECT_TRUE(overlay->isVisible()) << "the second task still runs";
    second.release();
    runTask(std::move(two));
    EXPECT_FALSE(overlay->isVisible());
}

TEST_F(CommonViewsTest, WrapperSurvivesTheWindowClosingMeanwhile)
{
    // A top-level page of its own, on the heap so that it can be deleted while the task waits; its
    // overlay goes with it.
    auto* page = new QWidget;
    page->resize(300, 200);
    page->show();
    Gate gate;
    auto task = [&gate]() -> QCoro::Task<> { co_await gate.timer; };
    QCoro::Task<> wrapped = CommonViewHelper::asyncWrapWithLoadingEx(page, task);
    EXPECT_TRUE(LoadingOverlay::of(page)->isVisible());
    delete page;
    // On resuming, the wrapper finds neither page nor overlay and has to end without touching
    // them.
    gate.release();
    runTask(std::move(wrapped));
}

// ---- Toasts ----

TEST_F(CommonViewsTest, ToastShowsOnTheNextTurnAndANewOneReplacesIt)
{
    ToastUtils::showShortToast(button, QStringLiteral("一"));
    // Showing is put off to the next turn, so nothing is there yet.
    EXPECT_EQ(toast(), QString());
    settle();
    EXPECT_EQ(toast(), QStringLiteral("一"));

    ToastUtils::showToast(field, QStringLiteral("二"));
    settle();
    EXPECT_EQ(toast(), QStringLiteral("二"));
    EXPECT_EQ(window.findChildren<ToastView*>().size(), 1);
}

TEST_F(CommonViewsTest, ToastsExpire)
{
    // The clock starts after settle(), when the toast is already up, so the measured time is a
    // little short of the real one and the minimums must leave room for that. 900 and 2900 tell
    // the short ones from the long.
    struct Case
    {
        const char* name;
        void (*show)(QWidget*, const QString&);
        int minimumMs;
    };
    const Case cases[] = {
        { "short toast", &ToastUtils::showShortToast, 900 },
        { "snack bar", &ToastUtils::showSnackBar, 900 },
        { "snack bar on desktop", &ToastUtils::showShortToastEx, 900 },
        { "toast", &ToastUtils::showToast, 2900 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.show(&window, QStringLiteral("t"));
        settle();
        QElapsedTimer shown;
        shown.start();
        ASSERT_EQ(toast(), QStringLiteral("t"));
        EXPECT_TRUE(waitUntil([&] { return toast().isEmpty(); }, 5000));
        EXPECT_GE(shown.elapsed(), c.minimumMs);
    }
}

TEST_F(CommonViewsTest, ToastLetsClicksThrough)
{
    QSignalSpy clicked(button, &QPushButton::clicked);
    ToastUtils::showToast(&window, QStringLiteral("上面"));
    settle();
    ASSERT_FALSE(toast().isEmpty());
    clickOn(button);
    EXPECT_EQ(clicked.count(), 1);
}

// ---- Context menu ----

TEST(ContextMenuPlace, StaysInsideTheWindow)
{
    const QSize window(850, 600);
    const QList<int> three { -1, -1, -1 }; // 20 + 3 × 24 = 92 high
    // -1 is an entry not measured yet and counts 24, so { 30, -1 } gives 20 + 30 + 24 = 74. A menu
    // that would stick out is pushed back: to 850 - 120 = 730 at the right, to 600 - 92 = 508 at
    // the bottom. Thirty entries need 740, more than the window has, and get its full 600 from the
    // top.
    struct Case
    {
        const char* name;
        QPoint position;
        QList<int> heights;
        QRect expected;
    };
    const Case cases[] = {
        { "inside", { 100, 100 }, three, { 100, 100, 120, 92 } },
        { "measured entries", { 100, 100 }, { 30, -1 }, { 100, 100, 120, 74 } },
        { "right edge", { 800, 100 }, three, { 730, 100, 120, 92 } },
        { "bottom edge", { 100, 580 }, three, { 100, 508, 120, 92 } },
        { "left edge", { -30, 100 }, three, { 0, 100, 120, 92 } },
        { "top edge", { 100, -10 }, three, { 100, 0, 120, 92 } },
        { "bottom right corner", { 850, 600 }, three, { 730, 508, 120, 92 } },
        { "exactly fits", { 730, 508 }, three, { 730, 508, 120, 92 } },
        { "taller than the window", { 100, 300 }, QList<int>(30, 24), { 100, 0, 120, 600 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect placed = ContextMenu::place(c.position, window, c.heights);
        EXPECT_EQ(placed, c.expected);
        EXPECT_TRUE(QRect(QPoint(0, 0), window).contains(placed));
    }
}

TEST_F(CommonViewsTest, ContextMenuAtTheCornerEndsInsideAndRunsItsEntry)
{
    int pasted = 0;
    QList<ContextMenuEntry> entries {
        { QStringLiteral("粘贴"), {}, [&] { ++pasted; } },
        { QStringLiteral("刷新"), {}, {} },
    };
    // The menu takes a global position. At 5 pixels from the corner it can't fit and has to be
    // moved.
    QPointer<ContextMenu> menu = new ContextMenu(&window, window.mapToGlobal(QPoint(845, 595)), entries);
    menu->open();
    auto* card = menu->findChild<RoundCornerContainer*>();
    QPushButton* paste = buttonNamed(menu, QStringLiteral("粘贴"));
    // Placed again once the entries are measured, then moved there.
    const auto measuredHeight = [&] { return 20 + 2 * paste->height(); };
    // The height is read anew on each poll, as it may change when the entries are laid out. The
    // card then ends at the window's bottom edge: 20 plus two entries of equal height.
    ASSERT_TRUE(waitUntil([&] {
        return card->geometry() == QRect(730, 600 - measuredHeight(), 120, measuredHeight());
    })) << paste->height();

    clickOn(paste);
    EXPECT_EQ(pasted, 1);
    EXPECT_TRUE(menu.isNull());
}

TEST_F(CommonViewsTest, ContextMenuClosesOnClickOutsideOrEscapeWithoutRunningAnything)
{
    // Counts over both rounds: the click outside lands where the button is, but the menu keeps it.
    QSignalSpy clicked(button, &QPushButton::clicked);
    for (bool escape : { false, true }) {
        SCOPED_TRACE(escape ? "escape" : "click outside");
        int runs = 0;
        QPointer<ContextMenu> menu = new ContextMenu(
            &window, window.mapToGlobal(QPoint(300, 300)), { { QStringLiteral("粘贴"), {}, [&] { ++runs; } } });
        menu->open();
        if (escape)
            QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
        else
            clickOn(button);
        settle();
        EXPECT_TRUE(menu.isNull());
        EXPECT_EQ(runs, 0);
    }
    EXPECT_EQ(clicked.count(), 0);
}

// ---- Clipboard ----

TEST_F(CommonViewsTest, CopyStr)
{
    FakeSystemClipboard clipboard;
    clipboard.clipText = QStringLiteral("before");
    ClipBoardUtils utils(clipboard);

    // An empty string is not copied: no write, the old text stays, and no toast claims a copy.
    utils.copyStr(&window, QString());
    settle();
    EXPECT_EQ(clipboard.textWrites, 0);
    EXPECT_EQ(utils.getStr(), QStringLiteral("before"));
    EXPECT_EQ(toast(), QString());

    utils.copyStr(&window, QStringLiteral("x"));
    settle();
    EXPECT_EQ(utils.getStr(), QStringLiteral("x"));
    EXPECT_EQ(toast(), QStringLiteral("已复制到剪切板"));
}

// ---- File selection ----

QString writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
    return path;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // The marker tells a missing file from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(FileSelector, KeepsTheFirstFortyExistingFiles)
{
    LogCapture log;
    QTemporaryDir dir;
    FakeFileDialogs dialogs;
    QStringList existing;
    for (int i = 0; i < 41; ++i)
        existing.append(writeFile(dir.filePath(QStringLiteral("f%1").arg(i)), "x"));
    dialogs.filesToOpen = existing;
    // Both bad paths sit among the first 40. Were the limit applied before the check, only 38
    // files would be left; the expected 40 show that the check comes first.
    dialogs.filesToOpen.insert(3, dir.filePath(QStringLiteral("gone")));
    dialogs.filesToOpen.insert(7, dir.path()); // a folder is no file

    const QStringList chosen = FileSelector(dialogs).selectFile();

    EXPECT_EQ(chosen, existing.mid(0, 40));
    EXPECT_EQ(log.console.count(QStringLiteral("文件不存在")), 2);
    // Every chosen path is logged.
    EXPECT_TRUE(log.console.contains(existing.last()));
    EXPECT_TRUE(log.console.contains(dir.filePath(QStringLiteral("gone"))));
}

TEST(FileSelector, CancelOrFailureGivesNothing)
{
    FakeFileDialogs cancelled;
    // With nothing set, the fake answers as a cancelled dialog: no files.
    EXPECT_TRUE(FileSelector(cancelled).selectFile().isEmpty());

    struct BrokenDialogs : FakeFileDialogs
    {
        // A dialog that throws must look to the caller like one that was cancelled.
        QStringList openFiles() override { throw std::runtime_error("portal gone"); }
    } broken;
    EXPECT_TRUE(FileSelector(broken).selectFile().isEmpty());
}

// ---- Save as ----

TEST_F(CommonViewsTest, SaveFileReplacesTheChosenTarget)
{
    QTemporaryDir dir;
    const QString source = writeFile(dir.filePath(QStringLiteral("photo.jpg")), "new");
    FakeFileDialogs dialogs;
    // The target already exists; a file picked in the save dialog is overwritten, while copies
    // into a folder get a free name instead.
    dialogs.saveTarget = writeFile(dir.filePath(QStringLiteral("target.jpg")), "old");

    // The helper is a temporary, alive until the full expression ends, and runTask() finishes the
    // task within it.
    runTask(DTCommonViewHelper(dialogs).saveFile(&window, source));

    EXPECT_EQ(dialogs.lastSuggestedName, QStringLiteral("photo.jpg"));
    EXPECT_EQ(readFile(dialogs.saveTarget), "new");
    EXPECT_FALSE(LoadingOverlay::of(&window)->isVisible());
}

TEST_F(CommonViewsTest, SaveFilesCopiesEachIntoTheFolderWithoutReplacing)
{
    LogCapture log;
    QTemporaryDir from;
    QTemporaryDir to;
    FakeFileDialogs dialogs;
    dialogs.folder = to.path();
    writeFile(to.filePath(QStringLiteral("a.txt")), "kept");
    // a.txt is taken in the folder, so its copy becomes a (1).txt. The missing file is logged and
    // skipped, and b.txt after it is still copied: three files in the end.
    const QStringList paths { writeFile(from.filePath(QStringLiteral("a.txt")), "A"),
        from.filePath(QStringLiteral("missing.txt")),
        writeFile(from.filePath(QStringLiteral("b.txt")), "B") };

    runTask(DTCommonViewHelper(dialogs).saveFiles(&window, paths));

    EXPECT_EQ(readFile(to.filePath(QStringLiteral("a.txt"))), "kept");
    EXPECT_EQ(readFile(to.filePath(QStringLiteral("a (1).txt"))), "A");
    EXPECT_EQ(readFile(to.filePath(QStringLiteral("b.txt"))), "B");
    EXPECT_EQ(QDir(to.path()).entryList(QDir::Files).size(), 3);
    EXPECT_TRUE(log.console.contains(QStringLiteral("missing.txt")));
    EXPECT_FALSE(LoadingOverlay::of(&window)->isVisible());
}

TEST_F(CommonViewsTest, SaveFilesWithOnePathIsSaveFileAndCancelCopiesNothing)
{
    QTemporaryDir dir;
    const QString source = writeFile(dir.filePath(QStringLiteral("one.txt")), "1");
    FakeFileDialogs dialogs;
    dialogs.saveTarget = dir.filePath(QStringLiteral("copy.txt"));
    DTCommonViewHelper helper(dialogs);
    // One path goes through the save dialog, so saveTarget is used; dialogs.folder is never set in
    // this test.
    runTask(helper.saveFiles(&window, { source }));
    EXPECT_EQ(readFile(dialogs.saveTarget), "1");

    dialogs.saveTarget.clear();
    // The path is given twice just to have more than one, which asks for a folder.
    runTask(helper.saveFiles(&window, { source, source })); // folder dialog cancelled
    runTask(helper.saveFile(&window, source)); // save dialog cancelled
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

TEST(DTCommonViewHelperNames, FreeName)
{
    QTemporaryDir dir;
    for (const char* taken : { "a.txt", "a (1).txt", ".bashrc", "noext", "x.tar.gz" })
        writeFile(dir.filePath(QString::fromUtf8(taken)), "");
    struct Case
    {
        const char* name;
        const char* expected;
    };
    // a (1).txt is taken as well, so a.txt goes on to 2. The number goes before the last suffix
    // alone, as in x.tar (1).gz, and a leading dot starts no suffix, so .bashrc gets it at the
    // end.
    for (const Case c :
        { Case { "new.txt", "new.txt" }, Case { "a.txt", "a (2).txt" }, Case { ".bashrc", ".bashrc (1)" },
            Case { "noext", "noext (1)" }, Case { "x.tar.gz", "x.tar (1).gz" } }) {
        EXPECT_EQ(DTCommonViewHelper::freeName(dir.path(), QString::fromUtf8(c.name)),
            QString::fromUtf8(c.expected))
            << c.name;
    }
}

// ---- Small view parts ----

TEST_F(CommonViewsTest, TopIconTextViewRunsOnClickSpaceAndEnter)
{
    int taps = 0;
    auto* view = new TopIconTextView(
        QStringLiteral("删除"), SvgUtils::icon(QStringLiteral("ic_question"), Qt::black), [&] { ++taps; },
        &window);
    view->move(400, 300);
    view->show();
    EXPECT_EQ(view->accessibleName(), QStringLiteral("删除"));
    // The hint leaves at least 16 pixels beside the text.
    EXPECT_GE(view->sizeHint().width(), view->fontMetrics().horizontalAdvance(QStringLiteral("删除")) + 16);

    clickOn(view);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Space);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(taps, 3);
}

TEST(SvgUtils, TintKeepsTheShapeInTheGivenColour)
{
    const QColor red(Qt::red);
    const QImage tinted = SvgUtils::getSvgCommon(QStringLiteral("ic_question"), red, 24, 24).toImage();
    const QImage original = SvgUtils::getSvgOriginal(QStringLiteral("ic_question"), 24, 24).toImage();
    ASSERT_EQ(tinted.size(), original.size());
    EXPECT_EQ(tinted.deviceIndependentSize(), QSizeF(24, 24));
    int painted = 0;
    for (int y = 0; y < tinted.height(); ++y) {
        for (int x = 0; x < tinted.width(); ++x) {
            const QColor t = tinted.pixelColor(x, y);
            const QColor o = original.pixelColor(x, y);
            // Equal alpha everywhere means the same shape. Colours are compared only where fully
            // opaque, since rounding in half-transparent edge pixels can shift them.
            ASSERT_EQ(t.alpha(), o.alpha());
            if (t.alpha() == 255) {
                ++painted;
                EXPECT_EQ(t.rgb(), red.rgb());
                EXPECT_EQ(o.rgb(), QColor(Qt::black).rgb());
            }
        }
    }
    // Without this an empty picture would pass, as no colour would have been compared.
    EXPECT_GT(painted, 50);

    // An unknown icon still gives a pixmap of the size asked for.
    const QPixmap missing = SvgUtils::getSvgCommon(QStringLiteral("no_such_icon"), red, 10, 12);
    EXPECT_EQ(missing.deviceIndependentSize(), QSizeF(10, 12));
}

TEST_F(CommonViewsTest, MeasureSizeReportsEachNewSizeOnce)
{
    auto* child = new QWidget(&window);
    child->setGeometry(0, 0, 10, 10);
    child->show();
    QList<QSize> reports;
    // The first report gives the size the child already has.
    MeasureSize::watch(child, [&](QSize size) { reports.append(size); });
    settle();
    EXPECT_EQ(reports, QList<QSize> { QSize(10, 10) });

    // Two changes in one turn make one report, with the last size; 20 x 20 is never seen.
    child->resize(20, 20);
    child->resize(30, 30);
    EXPECT_EQ(reports.size(), 1); // nothing before the frame
    settle();
    child->resize(30, 30);
    child->hide();
    child->show();
    settle();
    EXPECT_EQ(reports, (QList<QSize> { QSize(10, 10), QSize(30, 30) }));

    child->resize(40, 40);
    delete child; // the pending report ends with it
    // settle() would deliver the 40 x 40 report if it were still pending; the count stays at 2.
    settle();
    EXPECT_EQ(reports.size(), 2);
}

} // namespace
