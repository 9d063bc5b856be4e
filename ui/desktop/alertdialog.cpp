/*
 * Builds a yes/no card from a message and a callback. Only the yes button reaches the callback;
 * the no button, Escape and an outside click end in close() alone.
 */
#include "ui/desktop/alertdialog.h"

#include "ui/desktop/theme.h"

#include <QLabel>

AlertDialog::AlertDialog(QWidget* context, const QString& message, std::function<void()> onYes)
    : CardDialog(context, tr("提示"))
    , m_onYes(std::move(onYes))
{
    auto* text = new QLabel(message);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::kTextPrimary.name()));
    setBody(text);

    auto* no = addButton(tr("否"), DialogButton::Secondary);
    m_yes = addButton(tr("是"), DialogButton::Primary);
    connect(no, &QPushButton::clicked, this, &QWidget::close);
    connect(m_yes, &QPushButton::clicked, this, [this] {
        // Closing first: onYes may open the next dialog, which must not find
        // this one still over the window.
        const std::function<void()> onYes = m_onYes;
        // The callback was copied to a local because close() may destroy the dialog and m_onYes
        // with it; nothing after this line may touch members.
        close();
        if (onYes)
            onYes();
    });
    setPreferredWidth(Theme::kAlertMaxWidth);
}

void AlertDialog::outsideClicked()
{
    close();
}

void AlertDialog::escapePressed()
{
    close();
}

// m_yes is assigned in the constructor's body, so this must not be called before that has run.
QWidget* AlertDialog::initialFocus() const
{
    return m_yes;
}
