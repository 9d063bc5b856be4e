#include "tests/support/fakedesktop.h"
#include "tests/support/testutils.h"
#include "ui/desktop/commonviewhelper.h"
#include "ui/desktop/loadingoverlay.h"
#include "ui/desktop/roundcornercontainer.h"
#include "ui/desktop/toastutils.h"
#include "ui/desktop/toastview.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

#include <stdexcept>

namespace {

// A shown 850×600 window with an ordinary button and field on it, as a page
// would have.
class CommonViewsTest : public ::testing::Test
{
public:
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
        bool ran = false;
        QTimer::singleShot(0, [&ran] { ran = true; });
        ASSERT_TRUE(waitUntil([&ran] { return ran; }));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A real click: the window finds the widget under the pointer.
    void clickAt(QPoint positionInWindow)
    {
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
    Gate() { timer.start(std::chrono::minutes(1)); }
    void release() { timer.start(0); }
};

// ---- Loading overlay ----

TEST_F(CommonViewsTest, OverlayTakesClicksAndKeys)
{
    QSignalSpy clicked(button, &QPushButton::clicked);
    clickOn(button);
    ASSERT_EQ(clicked.count(), 1); // the click reaches the button without the overlay

    LoadingOverlay* overlay = LoadingOverlay::of(&window);
    field->setFocus();
    overlay->show();
    clickOn(button);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(overlay->isVisible()); // a click does not dismiss it
    QTest::keyClick(window.windowHandle(), Qt::Key_X);
    QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), overlay);

    overlay->dismiss();
    EXPECT_EQ(QApplication::focusWidget(), field);
    clickOn(button);
    EXPECT_EQ(clicked.count(), 2);
}

TEST_F(CommonViewsTest, OverlayShownTwiceIsOneAndOneDismissalHidesIt)
{
    LoadingOverlay* overlay = LoadingOverlay::of(field);
    overlay->show();
    LoadingOverlay::of(button)->show();
    EXPECT_EQ(LoadingOverlay::of(&window), overlay);
    EXPECT_EQ(window.findChildren<LoadingOverlay*>().size(), 1);
    overlay->dismiss();
    EXPECT_FALSE(overlay->isVisible());
}

TEST_F(CommonViewsTest, OverlayStaysAboveContentShownLater)
{
    LoadingOverlay* overlay = LoadingOverlay::of(&window);
    overlay->show();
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
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        throw std::runtime_error("disk gone");
    };
    EXPECT_NO_THROW(runTask(CommonViewHelper::asyncWrapWithLoadingEx(&window, fail)));
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_TRUE(log.console.contains(QStringLiteral("disk gone")));
}

TEST_F(CommonViewsTest, WrapperSurvivesTheWindowClosingMeanwhile)
{
    auto* page = new QWidget;
    page->resize(300, 200);
    page->show();
    Gate gate;
    auto task = [&gate]() -> QCoro::Task<> { co_await gate.timer; };
    QCoro::Task<> wrapped = CommonViewHelper::asyncWrapWithLoadingEx(page, task);
    EXPECT_TRUE(LoadingOverlay::of(page)->isVisible());
    delete page;
    gate.release();
    runTask(std::move(wrapped));
}

// ---- Toasts ----

TEST_F(CommonViewsTest, ToastShowsOnTheNextTurnAndANewOneReplacesIt)
{
    ToastUtils::showShortToast(button, QStringLiteral("一"));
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

} // namespace
