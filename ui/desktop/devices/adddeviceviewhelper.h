#pragma once

#include "peers/connectflow.h"

#include <QCoreApplication>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

class CommonHttpServer;
class NearbyNodeMgr;
class TextInputDialog;
class TransferNodeMgr;
class QWidget;

// The connect dialog and what follows it: the port search or the direct
// connect under the loading overlay, the password prompt and the toasts.
// ConnectFlow decides; this only drives the dialogs. The managers outlive
// every view, so they are held by reference across the waits.
class AddDeviceViewHelper
{
    Q_DECLARE_TR_FUNCTIONS(AddDeviceViewHelper)

public:
    // server: whose address counts as this device ("不能连接自己").
    // nearby: the devices heard on the local network, listed under the
    // field for a click to connect; none leaves the list out.
    static TextInputDialog* showAddDeviceDialog(QWidget* context, TransferNodeMgr& nodeMgr,
        const CommonHttpServer& server, NearbyNodeMgr* nearby = nullptr);
    // Both end with their toast or the password prompt; the outcome is also
    // handed back for a caller that waits.
    static QCoro::Task<ConnectFlow::Outcome> startConnectWithIP(
        QWidget* context, TransferNodeMgr& nodeMgr, QString ip);
    static QCoro::Task<ConnectFlow::Outcome> startConnect(
        QWidget* context, TransferNodeMgr& nodeMgr, QString url);
    // The masked password prompt. It stays open while the password is
    // tried, and after a wrong one says so under the field, keeping the
    // text; cancelling ends the tries.
    static TextInputDialog* inputConnectPwd(QWidget* context, TransferNodeMgr& nodeMgr, QString url);

private:
    enum class FailureToast { Short, Long };
    // The prompt's confirmation: whether it may close.
    static QCoro::Task<bool> tryPassword(QPointer<QWidget> window, TransferNodeMgr& nodeMgr, QString url,
        QString password, std::shared_ptr<QPointer<TextInputDialog>> prompt);
    static void showOutcome(
        QWidget* window, TransferNodeMgr& nodeMgr, const ConnectFlow::Outcome& outcome, FailureToast toast);
};
