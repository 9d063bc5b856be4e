/*
 * Builds cards with a question and two buttons, one of which runs a callback. The public
 * constructor and forDelete() both end in the private constructor, where noIsDefault decides which
 * button is filled and which one initialFocus() returns, so Enter gives the answer that stands
 * out.
 */
#include "ui/desktop/kit/alertdialog.h"

#include "ui/desktop/kit/theme.h"

#include <QLabel>

AlertDialog::AlertDialog(QWidget* context, const QString& message, std::function<void()> onYes)
    : AlertDialog(context, message, std::move(onYes), tr("是"), tr("否"), false)
{
}

AlertDialog* AlertDialog::forDelete(QWidget* context, const QString& question, std::function<void()> onDelete)
{
    // The dialog deletes itself on closing, so the caller neither frees it nor uses the pointer
    // after that.
    return new AlertDialog(context, question, std::move(onDelete), tr("删除"), tr("取消"), true);
}

AlertDialog::AlertDialog(QWidget* context, const QString& message, std::function<void()> onYes,
    const QString& yesText, const QString& noText, bool noIsDefault)
    : CardDialog(context, tr("提示"))
    , m_onYes(std::move(onYes))
{
    auto* text = new QLabel(message);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::kTextPrimary.name()));
    setBody(text);

    // The default answer is the filled button.
    auto* no = addButton(noText, noIsDefault ? DialogButton::Primary : DialogButton::Secondary);
    auto* yes = addButton(yesText, noIsDefault ? DialogButton::Secondary : DialogButton::Primary);
    m_default = noIsDefault ? no : yes;
    connect(no, &QPushButton::clicked, this, &QWidget::close);
    connect(yes, &QPushButton::clicked, this, [this] {
        // Closing first: onYes may open the next dialog, which must not find
        // this one still over the window.
        const std::function<void()> onYes = m_onYes;
        // The callback was copied first because closing leads to the deletion of the dialog and
        // its m_onYes.
        close();
        // An empty callback is allowed; calling an empty std::function would throw.
        if (onYes)
            onYes();
    });
    setPreferredWidth(Theme::kDialogWidth);
}

void AlertDialog::outsideClicked()
{
    close();
}

void AlertDialog::escapePressed()
{
    close();
}

QWidget* AlertDialog::initialFocus() const
{
    return m_default;
}
