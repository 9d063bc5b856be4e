#pragma once

class ClipBoardUtils;
class QWidget;
class ShareClipBoardMgr;

namespace ShareContentViewHelper {
// Puts the system clipboard's text, then a line break, in front of the
// shared text. An empty clipboard changes nothing. An open clipboard page
// follows through the manager's change signal.
void onFastPaste(QWidget* context, ShareClipBoardMgr& mgr, const ClipBoardUtils& clipboard);
}
