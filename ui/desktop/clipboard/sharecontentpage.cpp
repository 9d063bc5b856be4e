/*
 * Shows the manager's shared text in an editor and keeps the two in step. The constructor builds
 * the widgets and queues loadText, which initialises the manager, fills the editor and only then
 * sets m_listening. From then on edits go to onUpdate, and the manager's change signal leads to
 * showSharedText, which avoids a loop by comparing the texts first and by clearing m_listening
 * while it writes. Copy, clear and sync work on the manager's text, not on the editor's.
 */
#include "ui/desktop/clipboard/sharecontentpage.h"

#include "clipboard/shareclipboardmgr.h"
#include "core/errorreporter.h"
#include "ui/desktop/clipboard/sharecontentviewhelper.h"
#include "ui/desktop/kit/commonviewhelper.h"
#include "ui/desktop/kit/dialogbutton.h"
#include "ui/desktop/kit/dialogviewhelper.h"
#include "ui/desktop/kit/pagewidgets.h"
#include "ui/desktop/kit/theme.h"
#include "ui/desktop/kit/toastutils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QColor kHintRed = QColor::fromRgba(0xFFE57373);
}

ShareContentPage::ShareContentPage(const DesktopContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_clipboard(context.clipboard)
    , m_editor(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("sharecontent"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_editor->setObjectName(QStringLiteral("shareEditor"));
    m_editor->setAccessibleName(tr("共享剪贴板"));
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setPlaceholderText(tr("在这里粘贴或输入要共享的文字"));
    m_editor->document()->setDocumentMargin(12);
    m_editor->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: white; color: %1; font-size: 14px; }")
            .arg(Theme::kTextPrimary.name()));
    PageWidgets::useThinScrollBar(m_editor);
    layout->addWidget(m_editor, 1);
    layout->addWidget(PageWidgets::divider(this));

    auto* bar = new QWidget(this);
    PageWidgets::setBackground(bar, Qt::white);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    QLabel* hint = PageWidgets::label(
        tr("使用提示 : 粘贴或编辑完后，在其它设备点击\"同步更新\"就可以了"), kHintRed, Theme::kSmallTextSize);
    hint->setWordWrap(true);
    row->addWidget(hint, 1);
    auto* copy = new DialogButton(tr("复制"), DialogButton::Secondary, bar);
    auto* clear = new DialogButton(tr("清空"), DialogButton::Secondary, bar);
    auto* sync = new DialogButton(tr("同步更新"), DialogButton::Primary, bar);
    copy->setObjectName(QStringLiteral("shareCopy"));
    clear->setObjectName(QStringLiteral("shareClear"));
    sync->setObjectName(QStringLiteral("shareSync"));
    sync->setToolTip(tr("取其它设备上最新的共享文字"));
    for (DialogButton* button : { copy, clear, sync })
        row->addWidget(button);
    layout->addWidget(bar);

    connect(copy, &QPushButton::clicked, this, &ShareContentPage::copyText);
    connect(clear, &QPushButton::clicked, this, &ShareContentPage::clearText);
    connect(sync, &QPushButton::clicked, this, &ShareContentPage::syncFromPeers);
    // Until loading is done the editor does not hold the stored text, and passing its content on
    // would overwrite that text.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        if (m_listening)
            m_context.shareClipBoardMgr.onUpdate(m_editor->toPlainText());
    });
    // A quick paste, a sync or a clear elsewhere: show the new text.
    connect(&m_context.shareClipBoardMgr, &ShareClipBoardMgr::shareContentChanged, this, [this] {
        if (m_listening)
            showSharedText();
    });
    // After the page is on screen, so a large stored text does not hold up
    // the switch.
    QTimer::singleShot(0, this, &ShareContentPage::loadText);
}

void ShareContentPage::loadText()
{
    QPointer<ShareContentPage> self(this);
    std::function<QCoro::Task<>()> load = [self]() -> QCoro::Task<> {
        if (!self)
            co_return;
        self->m_context.shareClipBoardMgr.init();
        self->showSharedText();
        // Set last, so that filling the editor above is not sent back as an edit and change
        // signals raised during init() are ignored.
        self->m_listening = true;
        co_return;
    };
    startDetached(CommonViewHelper::asyncWrapWithLoadingEx(this, std::move(load)));
}

void ShareContentPage::showSharedText()
{
    const QString& text = m_context.shareClipBoardMgr.shareContent().content;
    // The editor's own edits come back here too; leave its cursor alone.
    if (m_editor->toPlainText() == text)
        return;
    // setPlainText emits textChanged, which would hand the text straight back to onUpdate. The
    // previous value is restored rather than true, because loadText calls this while m_listening
    // is still false.
    const bool listening = m_listening;
    m_listening = false;
    m_editor->setPlainText(text);
    m_listening = listening;
}

// Copies the whole shared text, whatever is selected in the editor. One trailing line break is
// dropped: a text ending in two keeps one.
void ShareContentPage::copyText()
{
    m_clipboard.copyStr(
        this, ShareContentViewHelper::textToCopy(m_context.shareClipBoardMgr.shareContent().content));
}

void ShareContentPage::clearText()
{
    // The answer may come after the page is destroyed, so the callback holds a QPointer and tests
    // it first.
    QPointer<ShareContentPage> self(this);
    DialogViewHelper::showCommonAlertDialog(this, tr("是否清空？"), [self] {
        if (!self)
            return;
        self->m_context.shareClipBoardMgr.onUpdate(QString());
        // If the change signal has already emptied the editor, the texts are equal and this
        // returns at once.
        self->showSharedText();
    });
}

void ShareContentPage::syncFromPeers()
{
    QPointer<ShareContentPage> self(this);
    ShareClipBoardMgr* mgr = &m_context.shareClipBoardMgr;
    // The captures live in the function object, not in the coroutine's frame, so that object must
    // stay alive until the coroutine ends. mgr is captured on its own so that the sync can start
    // without going through the page.
    std::function<QCoro::Task<>()> sync = [self, mgr]() -> QCoro::Task<> {
        const bool adopted = co_await mgr->syncShareContent();
        // The page can be destroyed while the peers are awaited, so self has to be tested after
        // the wait and before the editor or a toast is touched.
        if (!self)
            co_return;
        // A press that changes nothing must still say it was heard.
        if (adopted)
            self->showSharedText();
        else
            ToastUtils::showShortToastEx(self, tr("已是最新"));
    };
    startDetached(CommonViewHelper::asyncWrapWithLoadingEx(this, std::move(sync)));
}
