#pragma once

#include <QString>

class ClipBoardUtils;
class QWidget;
class ShareClipBoardMgr;

namespace ShareContentViewHelper {
// Makes the system clipboard's text the shared text. An empty clipboard
// changes nothing. An open clipboard page follows through the manager's
// change signal.
void onFastPaste(QWidget* context, ShareClipBoardMgr& mgr, const ClipBoardUtils& clipboard);
// The shared text as "copy" puts it on the clipboard: without one trailing
// line break (quick pastes of earlier versions left one after the pasted
// text, and stored texts keep it).
QString textToCopy(const QString& shared);
}
