/*
 * Shows a running fetch by polling its shared session from a timer. Each tick copies the session's
 * text and percentage to the widgets; the tick that finds the fetch done also closes the dialog
 * and calls poll() on the session.
 */
#include "ui/desktop/explorer/fetchprogressdialog.h"

#include "ui/explorer/fetchprogresssession.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

FetchProgressDialog::FetchProgressDialog(QWidget* context, std::shared_ptr<FetchProgressSession> session)
    : CardDialog(context, QString())
    , m_session(std::move(session))
    , m_text(new QLabel)
    , m_bar(new QProgressBar)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_text);
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    column->addWidget(m_bar);
    setBody(body);

    auto* cancel = addButton(tr("取消"), DialogButton::Secondary);
    connect(cancel, &QPushButton::clicked, this, [this] {
        // Stopped first, so that no later tick redraws a cancelled session.
        m_timer.stop();
        m_session->cancel();
        close();
    });
    setPreferredWidth(360);

    m_timer.setInterval(kRedrawMs);
    connect(&m_timer, &QTimer::timeout, this, &FetchProgressDialog::redraw);
    m_timer.start();
    redraw();
}

void FetchProgressDialog::redraw()
{
    m_text->setText(m_session->text());
    m_bar->setValue(m_session->info().percent);
    // Done: the dialog goes first, then the caller gets the files.
    if (m_session->info().done) {
        m_timer.stop();
        // The local pointer holds the session for poll(), even if close() ends the dialog and
        // m_session with it.
        const std::shared_ptr<FetchProgressSession> session = m_session;
        close();
        session->poll();
    }
}
