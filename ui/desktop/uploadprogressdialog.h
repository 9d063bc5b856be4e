#pragma once

#include "ui/desktop/carddialog.h"

#include <QTimer>

#include <memory>

class QTreeWidget;
class UploadProgressSession;

// "添加文件中...": one row per file with its state, redrawn every 500 ms
// while shown; "完成" appears once every file has ended. It cannot be
// dismissed otherwise.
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

private:
    std::shared_ptr<UploadProgressSession> m_session;
    QTreeWidget* m_rows;
    DialogButton* m_done;
    QTimer m_timer;
};
