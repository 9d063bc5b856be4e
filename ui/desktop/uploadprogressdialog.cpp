/*
 * Shows a row per file of an upload session and polls the session for status texts. The
 * constructor builds the rows once and starts the timer; each tick runs redraw, which copies
 * changed texts into the tree and decides when the button appears and when polling stops. Pressing
 * the button closes the dialog and then finishes the session.
 */
#include "ui/desktop/uploadprogressdialog.h"

#include "ui/explorer/uploadprogresssession.h"

#include <QHeaderView>
#include <QTreeWidget>

UploadProgressDialog::UploadProgressDialog(QWidget* context, std::shared_ptr<UploadProgressSession> session)
    : CardDialog(context, tr("添加文件中..."))
    , m_session(std::move(session))
    , m_rows(new QTreeWidget)
{
    m_rows->setColumnCount(2);
    m_rows->setHeaderHidden(true);
    m_rows->setRootIsDecorated(false);
    m_rows->setSelectionMode(QAbstractItemView::NoSelection);
    m_rows->setFocusPolicy(Qt::NoFocus);
    m_rows->setTextElideMode(Qt::ElideMiddle);
    m_rows->header()->setStretchLastSection(false);
    m_rows->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_rows->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_rows->setStyleSheet(QStringLiteral("QTreeWidget { border: none; }"));
    for (int row = 0; row < m_session->count(); ++row)
        new QTreeWidgetItem(m_rows, { m_session->fileName(row), QString() });
    // Two thirds of the window's height, as on a phone's sheet.
    const int windowHeight = context ? context->window()->height() : 600;
    // A window 900 high gives 600 - 110 = 490; below 285 the minimum of 80 takes over.
    m_rows->setFixedHeight(std::max(80, windowHeight * 2 / 3 - 110));
    setBody(m_rows);

    m_done = addButton(tr("完成"), DialogButton::Primary);
    m_done->hide();
    connect(m_done, &QPushButton::clicked, this, [this] {
        m_timer.stop();
        // The local copy keeps the session alive through finish(), even if close() destroys the
        // dialog and its m_session.
        const std::shared_ptr<UploadProgressSession> session = m_session;
        close();
        session->finish();
    });
    setPreferredWidth(420);

    m_timer.setInterval(kRedrawMs);
    connect(&m_timer, &QTimer::timeout, this, &UploadProgressDialog::redraw);
    m_timer.start();
    // Fills in the states without waiting for the first tick. It has to follow start(), since
    // redraw may stop the timer when everything is uploaded already.
    redraw();
}

void UploadProgressDialog::redraw()
{
    // Tree row and session row are matched by number, so the session must not gain files after
    // construction.
    for (int row = 0; row < m_session->count(); ++row) {
        QTreeWidgetItem* item = m_rows->topLevelItem(row);
        const QString status = m_session->statusText(row);
        if (item->text(1) != status)
            item->setText(1, status);
    }
    // Showing the button does not end polling: if all files are final but not all uploaded, the
    // timer runs on until the button is pressed.
    if (m_session->allFinal())
        m_done->show();
    if (m_session->allUploaded())
        m_timer.stop();
}

QString UploadProgressDialog::statusAt(int row) const
{
    QTreeWidgetItem* item = m_rows->topLevelItem(row);
    return item ? item->text(1) : QString();
}
