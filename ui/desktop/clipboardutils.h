/*
 * Text access to a SystemClipboard held by reference, which must outlive this object and its
 * copies.
 */
#pragma once

#include <QString>

class QWidget;
class SystemClipboard;

class ClipBoardUtils
{
public:
    explicit ClipBoardUtils(SystemClipboard& clipboard) : m_clipboard(clipboard) {}
    void copyStr(QWidget* context, const QString& text);
    QString getStr() const;

private:
    SystemClipboard& m_clipboard;
};
