/*
 * Shows a modal card with a text field, an e-mail field and a submit button, and sends the two
 * texts through AppHttpHelper. submit starts a detached coroutine under a loading overlay; success
 * closes the dialog, failure leaves it open with the text still there for another try. The
 * coroutine can outlive the dialog, so it reaches it through a QPointer. The helper is held by
 * reference and must outlive both the dialog and a request under way.
 */
#include "ui/desktop/settings/feedbackdialog.h"

#include "core/appconfig.h"
#include "core/errorreporter.h"
#include "ui/desktop/kit/cardshadow.h"
#include "ui/desktop/kit/dialogbutton.h"
#include "ui/desktop/kit/loadingoverlay.h"
#include "ui/desktop/kit/pagewidgets.h"
#include "ui/desktop/kit/roundcornercontainer.h"
#include "ui/desktop/kit/theme.h"
#include "ui/desktop/kit/toastutils.h"
#include "vendor/apphttphelper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {
constexpr int kPanelWidth = 480;
constexpr int kSideMargin = 15;
constexpr QSize kSubmitSize(80, 50);

const char* const kFieldStyle
    = "border: 1px solid #DDDDDD; border-radius: 6px; padding: 6px; font-size: 13px;"
      "background: white;";
}

FeedBackDialog::FeedBackDialog(QWidget* context, AppHttpHelper& http, const AppConfig& config)
    : ModalLayer(context, Dialog)
    , m_http(http)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("feedbackDialog"));

    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addLayout(PageWidgets::dialogHeader(tr("用户反馈"), "closeFeedback", this));

    auto* fieldsHost = new QWidget;
    auto* fields = new QVBoxLayout(fieldsHost);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(10);

    m_content = new QPlainTextEdit;
    m_content->setObjectName(QStringLiteral("feedbackContent"));
    m_content->setPlaceholderText(tr("输入反馈内容(必填)"));
    m_content->setAccessibleName(tr("反馈内容"));
    m_content->setFixedHeight(kContentHeight);
    m_content->setStyleSheet(QString::fromLatin1(kFieldStyle));
    // Tab moves on to the e-mail field instead of typing a tab character.
    m_content->setTabChangesFocus(true);
    PageWidgets::useThinScrollBar(m_content);
    // At most this many lines, as the field shows them.
    connect(m_content, &QPlainTextEdit::textChanged, this, [this] {
        // Blocks are paragraphs, so a long line that wraps counts once. They are numbered from 0,
        // which makes number 49 the fiftieth. The selection from its end to the end of the
        // document also takes the line break: 60 pasted lines lose the last 10. The removal emits
        // textChanged again, but the count is then 50 and the nested call returns at once.
        QTextDocument* document = m_content->document();
        if (document->blockCount() <= kMaxContentLines)
            return;
        QTextCursor cursor(document->findBlockByNumber(kMaxContentLines - 1));
        cursor.movePosition(QTextCursor::EndOfBlock);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    });
    fields->addWidget(m_content);

    m_email = new QLineEdit;
    m_email->setObjectName(QStringLiteral("feedbackEmail"));
    m_email->setPlaceholderText(tr("输入邮箱地址(选填)"));
    m_email->setAccessibleName(tr("邮箱地址"));
    m_email->setStyleSheet(QString::fromLatin1(kFieldStyle));
    fields->addWidget(m_email);

    if (!config.supportGroupText.isEmpty()) {
        QLabel* group = PageWidgets::label(config.supportGroupText, Theme::kTextSecondary, 12);
        group->setObjectName(QStringLiteral("supportGroup"));
        group->setWordWrap(true);
        group->setTextInteractionFlags(Qt::TextSelectableByMouse);
        fields->addWidget(group);
    }
    if (!m_http.isConfigured()) {
        QLabel* none = PageWidgets::label(tr("未配置反馈服务，无法提交"), Theme::kTextSecondary, 12);
        none->setObjectName(QStringLiteral("feedbackNoService"));
        none->setWordWrap(true);
        fields->addWidget(none);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_submit = new DialogButton(tr("提交"), DialogButton::Primary);
    m_submit->setObjectName(QStringLiteral("submitFeedback"));
    m_submit->setFixedSize(kSubmitSize);
    // Read once, here and for the notice above; a service configured later shows in the next
    // dialog.
    m_submit->setEnabled(m_http.isConfigured());
    connect(m_submit, &QPushButton::clicked, this, &FeedBackDialog::submit);
    buttons->addWidget(m_submit);
    fields->addLayout(buttons);
    fields->addStretch(1);

    // The fields scroll when the window is low, while the header, added to the column directly,
    // stays in view.
    QScrollArea* scroll = PageWidgets::transparentScrollArea(fieldsHost);
    PageWidgets::useThinScrollBar(scroll);
    column->addWidget(scroll, 1);

    RoundCornerStyle style;
    style.bgColor = Qt::white;
    style.borderRadius = Theme::kDialogRadius;
    style.width = kPanelWidth;
    style.padding = QMargins(20, 14, 20, 20);
    setContent(new RoundCornerContainer(inner, style, this));
    m_content->setFocus();
}

void FeedBackDialog::submit()
{
    const QString content = m_content->toPlainText();
    // Trimming serves this test alone: text of nothing but blanks is refused, while accepted text
    // is sent as typed. The e-mail goes along unchecked and may be empty.
    if (content.trimmed().isEmpty()) {
        ToastUtils::showShortToastEx(this, tr("请填写反馈内容"));
        return;
    }
    QPointer<FeedBackDialog> self(this);
    QPointer<LoadingOverlay> overlay(LoadingOverlay::of(this));
    overlay->show();
    // The lambda captures nothing and takes all it needs as parameters. Parameters are copied into
    // the coroutine's frame, whereas captures would live in the lambda object, which is gone once
    // submit returns and the request is still waiting. http stays a reference.
    auto send = [](QPointer<FeedBackDialog> self, QPointer<LoadingOverlay> overlay, AppHttpHelper& http,
                    QString content, QString email) -> QCoro::Task<> {
        const HttpResult<QString> result = co_await http.reportFeedback(content, email);
        if (overlay)
            overlay->dismiss();
        // The user closed the dialog while waiting: the outcome is dropped without a toast.
        if (!self)
            co_return;
        if (result.isSuccessful()) {
            // Shown on the parent, because the dialog closes and deletes itself next.
            ToastUtils::showShortToastEx(self->parentWidget(), tr("提交成功"));
            self->close();
        } else {
            ToastUtils::showShortToastEx(self, tr("提交失败"));
        }
    };
    startDetached(send(
        self, overlay, m_http, content, m_email->text())); // the dialog stays responsive under the overlay
}

QRect FeedBackDialog::contentGeometry(QSize layerSize) const
{
    // kPanelWidth is an upper limit, and the card keeps at least 15 free on each side. A layer
    // 1000 wide gives 480 at x 260; one 400 wide gives 370 at x 15. The height follows the
    // content's size hint until the layer is too low for it.
    const int width = std::min(kPanelWidth, layerSize.width() - 2 * kSideMargin);
    const int height = std::min(content()->sizeHint().height(), layerSize.height() - 2 * kSideMargin);
    return QRect((layerSize.width() - width) / 2, (layerSize.height() - height) / 2, width, height);
}

void FeedBackDialog::escapePressed()
{
    close();
}

void FeedBackDialog::paintEvent(QPaintEvent* event)
{
    // The base paints first, so the shadow lies on top of what it draws.
    ModalLayer::paintEvent(event);
    QPainter painter(this);
    paintCardShadow(painter, content()->geometry(), Theme::kDialogRadius);
}

FeedBackDialog* FeedBackViewHelper::showFBDialog(
    QWidget* context, AppHttpHelper& http, const AppConfig& config)
{
    auto* dialog = new FeedBackDialog(context, http, config);
    // The dialog deletes itself when closed, so the returned pointer is valid until then and
    // callers that keep it need a QPointer.
    dialog->open();
    return dialog;
}
