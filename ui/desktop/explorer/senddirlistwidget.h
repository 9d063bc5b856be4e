#pragma once

#include "peers/nodecallcontext.h"
#include "peers/savediritembean.h"
#include "server/transfernodewrap.h"
#include "ui/desktop/kit/valuenotifierforrefresh.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <memory>

class QWidget;

// A peer's storage spaces as last received; refreshed on request. The last
// answer to arrive wins, and a failed request keeps what was known.
class SendDirListWidget : public QObject
{
    Q_OBJECT

public:
    SendDirListWidget(
        NodeCallContext callContext, std::shared_ptr<TransferNodeWrap> peer, QObject* parent = nullptr);

    const QList<SaveDirItemBean>& spaces() const { return m_spaces; }
    ValueNotifierForRefresh& refresher() { return m_refresher; }
    // Under the loading overlay of the context's window; not awaited by callers.
    QCoro::Task<> refreshList(QWidget* context);
    QCoro::Task<> refreshListNoLoading();

private:
    QCoro::Task<bool> fetch();

    NodeCallContext m_callContext;
    std::shared_ptr<TransferNodeWrap> m_peer;
    QList<SaveDirItemBean> m_spaces;
    ValueNotifierForRefresh m_refresher;
};
