#pragma once

#include <QWidget>

class NearbyNodeMgr;
class QLabel;
class QListWidget;
class QStackedLayout;
class TransferNodeMgr;

// The devices heard on the local network that are not connected yet, under
// the connect dialog's field; a click (or Enter) on one picks its address.
// Follows both lists while it lives.
class NearbyDeviceList : public QWidget
{
    Q_OBJECT

public:
    NearbyDeviceList(NearbyNodeMgr& nearby, TransferNodeMgr& nodeMgr, QWidget* parent = nullptr);

    QListWidget* list() const { return m_list; }

    static constexpr int kRowHeight = 36;
    static constexpr int kRowsShown = 3;

Q_SIGNALS:
    // The base URL of the device picked.
    void picked(const QString& url);

private:
    void refresh();

    NearbyNodeMgr& m_nearby;
    TransferNodeMgr& m_nodeMgr;
    QStackedLayout* m_stack;
    QLabel* m_empty;
    QListWidget* m_list;
};
