#pragma once

#include "ui/desktop/kit/carddialog.h"
#include "ui/explorer/explorerviewhost.h"

class QCheckBox;

// "文件已存在": the name a transfer would replace, with "跳过", "保留两者"
// (the default) and "替换", and "对其余文件执行相同操作" when more names
// follow. Escape and a click outside skip.
class ConflictDialog : public CardDialog
{
    Q_OBJECT

public:
    using Answer = ExplorerViewHost::ConflictAnswer;

    ConflictDialog(QWidget* context, const QString& name, bool more);

    DialogButton* button(Answer::Choice choice) const;
    QCheckBox* forRestBox() const { return m_forRest; }

Q_SIGNALS:
    // Once, as it closes.
    void answered(Answer answer);

protected:
    void outsideClicked() override;
    void escapePressed() override;
    QWidget* initialFocus() const override;

private:
    void answer(Answer::Choice choice);

    QCheckBox* m_forRest = nullptr;
    DialogButton* m_skip;
    DialogButton* m_keepBoth;
    DialogButton* m_replace;
    bool m_answered = false;
};
