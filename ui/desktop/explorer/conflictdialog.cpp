/*
 * Asks what to do with a file whose name is already taken and reports one answer. Buttons, Escape
 * and outside clicks all go through answer(), which closes the dialog and emits answered() with
 * the choice and the state of the optional check box.
 */
#include "ui/desktop/explorer/conflictdialog.h"

#include "ui/desktop/kit/theme.h"

#include <QCheckBox>
#include <QLabel>

ConflictDialog::ConflictDialog(QWidget* context, const QString& name, bool more)
    : CardDialog(context, tr("文件已存在"))
{
    setObjectName(QStringLiteral("conflictDialog"));
    auto* text = new QLabel(tr("目标文件夹中已有名为“%1”的文件。").arg(name));
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::kTextPrimary.name()));
    setBody(text);
    // With no further names the box is never made: m_forRest stays null, and forRestBox() returns
    // null too.
    if (more) {
        m_forRest = new QCheckBox(tr("对其余文件执行相同操作"));
        addBelowBody(m_forRest);
    }
    m_skip = addButton(tr("跳过"), DialogButton::Secondary);
    m_replace = addButton(tr("替换"), DialogButton::Secondary);
    // Keeping both loses nothing: the choice Enter takes.
    m_keepBoth = addButton(tr("保留两者"), DialogButton::Primary);
    connect(m_skip, &QPushButton::clicked, this, [this] { answer(Answer::Choice::Skip); });
    connect(m_replace, &QPushButton::clicked, this, [this] { answer(Answer::Choice::Replace); });
    connect(m_keepBoth, &QPushButton::clicked, this, [this] { answer(Answer::Choice::KeepBoth); });
    setPreferredWidth(Theme::kDialogWidth);
}

DialogButton* ConflictDialog::button(Answer::Choice choice) const
{
    switch (choice) {
    case Answer::Choice::Replace:
        return m_replace;
    case Answer::Choice::KeepBoth:
        return m_keepBoth;
    case Answer::Choice::Skip:
        break;
    }
    // Also reached by a value outside the enum, so a caller gets a button in every case.
    return m_skip;
}

void ConflictDialog::outsideClicked()
{
    answer(Answer::Choice::Skip);
}

void ConflictDialog::escapePressed()
{
    answer(Answer::Choice::Skip);
}

QWidget* ConflictDialog::initialFocus() const
{
    return m_keepBoth;
}

void ConflictDialog::answer(Answer::Choice choice)
{
    // exchange() returns the old flag: false on the first call, which goes on, and true on later
    // ones, which return. A second click or an Escape during closing therefore cannot answer
    // twice.
    if (std::exchange(m_answered, true))
        return;
    // Closing first: the answer may open the next question.
    close();
    Q_EMIT answered(Answer { choice, m_forRest && m_forRest->isChecked() });
}
