#pragma once

#include "ui/desktop/kit/carddialog.h"

#include <QTimer>

#include <memory>

class FetchProgressSession;
class QLabel;
class QProgressBar;

// "正在传输第 n/m 个文件" with a progress bar and "取消", redrawn every
// 500 ms; closes itself once the fetch is done.
class FetchProgressDialog : public CardDialog
{
    Q_OBJECT

public:
    FetchProgressDialog(QWidget* context, std::shared_ptr<FetchProgressSession> session);

    static constexpr int kRedrawMs = 500;

    void redraw();

private:
    std::shared_ptr<FetchProgressSession> m_session;
    QLabel* m_text;
    QProgressBar* m_bar;
    QTimer m_timer;
};
