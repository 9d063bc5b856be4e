/*
 * Builds a card around one text field and runs its confirmation as a coroutine. The OK button and
 * Enter both lead to confirm(), which reads text(), marks the dialog busy and waits for the
 * callback; true closes the dialog, false leaves it open for another try. The constructor creates
 * either m_line or m_lines, and the other methods choose the field by that. Its steps are ordered,
 * because the handlers it connects use members that it fills in along the way.
 */
#include "ui/desktop/kit/textinputdialog.h"

#include "core/errorreporter.h"
#include "ui/desktop/kit/svgutils.h"
#include "ui/desktop/kit/theme.h"
#include "ui/desktop/kit/toastutils.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QVBoxLayout>

namespace {
// Shared by the field's style sheet and fitFieldHeight(), so the padding and the computed height
// change together.
constexpr int kPlainPaddingY = 2;

// The masking character does not depend on the widget style.
class BulletStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
        QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return 0x2022;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QString fieldStyle(const QString& type, const QString& padding)
{
    return QStringLiteral("%1 { border: 1px solid %2; border-radius: 4px; padding: %4; background: white; }"
                          "%1:focus { border-color: %3; }")
        .arg(type, Theme::kDivider.name(), Theme::kThemeBlue.name(), padding);
}
}

// The base class reads options.title before options is moved into m_options; from then on only
// m_options is valid.
TextInputDialog::TextInputDialog(
    QWidget* context, Confirm onConfirm, const QString& hint, TextInputDialogOptions options)
    : CardDialog(context, options.title)
    , m_onConfirm(std::move(onConfirm))
    , m_options(std::move(options))
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    if (m_options.masked) {
        m_line = new QLineEdit(m_options.initText);
        auto* style = new BulletStyle;
        // setStyle() does not take ownership, so the style is parented to the field and dies with
        // it.
        style->setParent(m_line);
        m_line->setStyle(style);
        m_line->setEchoMode(QLineEdit::Password);
        m_line->setPlaceholderText(hint);
        m_line->setStyleSheet(fieldStyle(QStringLiteral("QLineEdit"), QStringLiteral("6px 8px")));
        // Also cuts an initial text that is longer than the limit.
        if (m_options.maxLength > 0)
            m_line->setMaxLength(m_options.maxLength);
        m_line->setAccessibleName(hint);
        m_line->installEventFilter(this);
        m_reveal = m_line->addAction(QIcon(), QLineEdit::TrailingPosition);
        m_reveal->setCheckable(true);
        connect(m_reveal, &QAction::toggled, this, &TextInputDialog::setRevealed);
        // The action starts unchecked, so toggled has not fired; this call sets the first icon and
        // tooltip.
        setRevealed(false);
        // textEdited fires for the user's edits only, not for setText().
        connect(m_line, &QLineEdit::textEdited, this, [this] { m_error->hide(); });
        column->addWidget(m_line);
    } else {
        m_lines = new QPlainTextEdit(m_options.initText);
        m_lines->setPlaceholderText(hint);
        m_lines->setStyleSheet(
            fieldStyle(QStringLiteral("QPlainTextEdit"), QStringLiteral("%1px 4px").arg(kPlainPaddingY)));
        m_lines->setTabChangesFocus(true);
        m_lines->setAccessibleName(hint);
        m_lines->installEventFilter(this);
        // The layout's size also changes when a line wraps, so the height follows wrapping as well
        // as typed line breaks.
        connect(m_lines->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged,
            this, &TextInputDialog::fitFieldHeight);
        connect(m_lines, &QPlainTextEdit::textChanged, this, &TextInputDialog::enforceMaxLength);
        // Must run before the handler that hides m_error is connected: cutting a long initial text
        // emits textChanged while m_error is still null.
        enforceMaxLength();
        m_lines->moveCursor(QTextCursor::End);
        connect(m_lines, &QPlainTextEdit::textChanged, this, [this] { m_error->hide(); });
        column->addWidget(m_lines);
        fitFieldHeight();
    }
    m_error = new QLabel;
    m_error->setObjectName(QStringLiteral("fieldError"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(Theme::kErrorRed.name()));
    m_error->hide();
    column->addWidget(m_error);
    setBody(body);

    auto* cancel = addButton(tr("取消"), DialogButton::Secondary);
    m_ok = addButton(tr("确定"), DialogButton::Primary);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(m_ok, &QPushButton::clicked, this, [this] {
        // The task is not awaited, so the click returns as soon as confirm() first suspends or
        // ends.
        startDetached(confirm()); // see confirm()
    });
    setPreferredWidth(m_options.width > 0 ? m_options.width : Theme::kDialogWidth);
}

QString TextInputDialog::text() const
{
    return m_line ? m_line->text() : m_lines->toPlainText();
}

void TextInputDialog::setFieldError(const QString& message)
{
    m_error->setText(message);
    m_error->show();
    if (m_line) {
        m_line->setFocus(Qt::OtherFocusReason);
        m_line->selectAll();
    } else {
        m_lines->setFocus(Qt::OtherFocusReason);
        m_lines->selectAll();
    }
}

void TextInputDialog::setRevealed(bool revealed)
{
    m_line->setEchoMode(revealed ? QLineEdit::Normal : QLineEdit::Password);
    m_reveal->setIcon(SvgUtils::icon(
        revealed ? QStringLiteral("ic_eye_off") : QStringLiteral("ic_eye"), Theme::kTextSecondary));
    const QString text = revealed ? tr("隐藏密码") : tr("显示密码");
    m_reveal->setText(text);
    m_reveal->setToolTip(text);
}

QWidget* TextInputDialog::initialFocus() const
{
    return m_line ? static_cast<QWidget*>(m_line) : m_lines;
}

void TextInputDialog::escapePressed()
{
    close();
}

bool TextInputDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sees keys before the field does, so a plain Enter never reaches the growing field
    // as a line break.
    if ((watched == m_line || watched == m_lines) && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Enter confirms, as in any one-line field; Shift+Enter still breaks
        // a line in the growing field.
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && !(key->modifiers() & Qt::ShiftModifier)) {
            // Going through the button means that Enter does nothing while m_ok is disabled during
            // a wait; the key is swallowed all the same.
            m_ok->click();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            close();
            return true;
        }
    }
    return CardDialog::eventFilter(watched, event);
}

QCoro::Task<> TextInputDialog::confirm()
{
    // Keeps a second confirmation from starting while one is still waiting.
    if (m_busy)
        co_return;
    const QString value = text();
    // Returns before m_busy is set, so the user can type and try again at once.
    if (value.isEmpty() && !m_options.canInputEmpty) {
        ToastUtils::showShortToast(this, tr("输入不能为空"));
        co_return;
    }
    // The dialog can be destroyed during the co_await; self then turns null and no member may be
    // touched.
    QPointer<TextInputDialog> self(this);
    // A copy: the dialog, and its member, may be gone when the answer comes.
    Confirm onConfirm = m_onConfirm;
    m_busy = true;
    m_ok->setEnabled(false);
    // Without a callback every text is accepted.
    const bool accepted = onConfirm ? co_await onConfirm(value) : true;
    if (!self)
        co_return;
    // Reset before the answer is looked at, so that a refused text can be corrected and sent
    // again.
    m_busy = false;
    m_ok->setEnabled(true);
    if (accepted)
        close();
}

void TextInputDialog::fitFieldHeight()
{
    // QPlainTextEdit's document layout gives its height in lines, not pixels. With kDialogMaxLines
    // at 6, 3 lines show 3 and 9 lines show 6 plus a scroll bar when needed; an empty field still
    // shows 1.
    const auto lines = static_cast<int>(m_lines->document()->documentLayout()->documentSize().height());
    const int shown = std::clamp(lines, 1, Theme::kDialogMaxLines);
    m_lines->ensurePolished(); // the style sheet sets the frame
    const QMargins frame = m_lines->contentsMargins();
    const int height = shown * m_lines->fontMetrics().lineSpacing()
        + 2 * static_cast<int>(m_lines->document()->documentMargin()) + frame.top() + frame.bottom()
        + 2 * kPlainPaddingY;
    m_lines->setVerticalScrollBarPolicy(
        lines > Theme::kDialogMaxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    m_lines->setFixedHeight(height);
}

void TextInputDialog::enforceMaxLength()
{
    // characterCount() includes the closing paragraph separator, hence the -1.
    if (m_options.maxLength <= 0 || m_lines->document()->characterCount() - 1 <= m_options.maxLength)
        return;
    // Keeps the first maxLength characters: with a limit of 5, "abcdefg" has positions 5 to 7
    // selected and removed. The removal emits textChanged and enters this method again, where the
    // length now fits and the call returns.
    QTextCursor cut(m_lines->document());
    cut.setPosition(m_options.maxLength);
    cut.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cut.removeSelectedText();
}
