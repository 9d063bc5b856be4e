#pragma once

#include "ui/desktop/kit/clipboardutils.h"
#include "ui/desktop/kit/desktopcontext.h"

#include <QWidget>

class DialogButton;
class QPlainTextEdit;

// The shared clipboard: this node's shared text in an editor, written back
// on every change, with copy, clear and "sync from the peers". A quick paste
// from the navigation row shows here through the manager's change signal.
class ShareContentPage : public QWidget
{
    Q_OBJECT

public:
    ShareContentPage(const DesktopContext& context, QWidget* parent = nullptr);

    QPlainTextEdit* editor() const { return m_editor; }
    // The stored text is shown and edits go to the manager.
    bool isLoaded() const { return m_listening; }
    void copyText();
    void clearText();
    void syncFromPeers();

private:
    void loadText();
    void showSharedText();

    DesktopContext m_context;
    ClipBoardUtils m_clipboard;
    QPlainTextEdit* m_editor;
    // Set once the stored text is shown: loading it is not an edit.
    bool m_listening = false;
};
