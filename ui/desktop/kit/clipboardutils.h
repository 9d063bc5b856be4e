#pragma once

#include <QCoreApplication>
#include <QString>

class QWidget;
class SystemClipboard;

class ClipBoardUtils
{
    Q_DECLARE_TR_FUNCTIONS(ClipBoardUtils)

public:
    explicit ClipBoardUtils(SystemClipboard& clipboard);

    // Puts a non-empty text on the clipboard and says so with a short toast
    // over context's window; an empty text does nothing.
    void copyStr(QWidget* context, const QString& text);
    // "" when the clipboard holds no text.
    QString getStr() const;

private:
    SystemClipboard& m_clipboard;
};
