#pragma once

#include "ui/desktop/kit/carddialog.h"

#include <QTimer>

#include <memory>

class QTreeWidget;
class UploadProgressSession;

// "添加文件中...": one row per file with its state, redrawn every 500 ms
// while shown. "取消" stops the uploads, "在后台进行" (and Esc) leaves them
// to the transfer list; "完成" takes their place once every file has ended.
class UploadProgressDialog : public CardDialog
{
    Q_OBJECT

public:
    UploadProgressDialog(QWidget* context, std::shared_ptr<UploadProgressSession> session);

    static constexpr int kRedrawMs = 500;

    // Reads the session again.
    void redraw();
    bool isPolling() const { return m_timer.isActive(); }
    QString statusAt(int row) const;
    DialogButton* doneButton() const { return m_done; }
    DialogButton* cancelButton() const { return m_cancel; }
    DialogButton* backgroundButton() const { return m_background; }

protected:
    void escapePressed() override;

private:
    // Stops polling and closes, then hands over to the session.
    void leave(void (UploadProgressSession::*then)());
    void sendToBackground();

    std::shared_ptr<UploadProgressSession> m_session;
    QTreeWidget* m_rows;
    DialogButton* m_cancel;
    DialogButton* m_background;
    DialogButton* m_done;
    QTimer m_timer;
};
