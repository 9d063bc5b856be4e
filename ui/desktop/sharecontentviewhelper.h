#pragma once

#include <QString>

class ClipBoardUtils;
class QWidget;
class ShareClipBoardMgr;

namespace ShareContentViewHelper {
// Puts the system clipboard's text, then a line break, in front of the
// shared text. An empty clipboard changes nothing. An open clipboard page
// follows through the manager's change signal.
void onFastPaste(QWidget* context, ShareClipBoardMgr& mgr, const ClipBoardUtils& clipboard);
// The shared text as "copy" puts it on the clipboard: without one trailing
// line break (a quick paste leaves one after the pasted text).
QString textToCopy(const QString& shared);
}
