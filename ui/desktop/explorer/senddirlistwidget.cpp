/*
 * Fetches a peer's list of storage spaces over HTTP and keeps the last good answer. Both refresh
 * methods go through fetch(), but only refreshList() shows an overlay and notifies m_refresher.
 */
#include "ui/desktop/explorer/senddirlistwidget.h"

#include "peers/httphelper.h"
#include "ui/desktop/kit/commonviewhelper.h"

#include <QPointer>

SendDirListWidget::SendDirListWidget(
    NodeCallContext callContext, std::shared_ptr<TransferNodeWrap> peer, QObject* parent)
    : QObject(parent)
    , m_callContext(callContext)
    , m_peer(std::move(peer))
{
}

QCoro::Task<bool> SendDirListWidget::fetch()
{
    QPointer<SendDirListWidget> alive(this);
    const NodeCallContext callContext = m_callContext;
    const QString address = m_peer->transferNode->nodeAddress;
    const auto result = co_await HttpHelper::getSaveDirList(callContext, address);
    // The object may have been destroyed during the wait, so alive is tested before any member is
    // touched. A failure leaves m_spaces as it was.
    if (!alive || !result.isSuccess())
        co_return false;
    m_spaces = *result.data();
    co_return true;
}

QCoro::Task<> SendDirListWidget::refreshList(QWidget* context)
{
    QPointer<SendDirListWidget> alive(this);
    // Named: gcc 12 destroys a lambda made inside a co_await expression twice.
    std::function<QCoro::Task<>()> work = [this, alive]() -> QCoro::Task<> {
        // Tested again after fetch(), because m_refresher is a member too.
        if (alive && co_await fetch() && alive)
            m_refresher.refresh();
    };
    co_await CommonViewHelper::asyncWrapWithLoadingEx(context, std::move(work));
}

QCoro::Task<> SendDirListWidget::refreshListNoLoading()
{
    co_await fetch();
}
