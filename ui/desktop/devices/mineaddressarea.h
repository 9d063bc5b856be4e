#pragma once

#include "server/serveraddressitem.h"
#include "ui/desktop/kit/clipboardutils.h"
#include "ui/desktop/kit/desktopcontext.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QrCodeDialog;
class ServerAddressDialog;
class SidewaysScrollArea;

// How other devices reach this one: the address and connection code (each
// copies on a click), the QR code, the switch between several addresses
// with its tip; "请连接网络" while the server is not serving. Follows the
// server's signals.
class MineAddressArea : public QWidget
{
    Q_OBJECT

public:
    explicit MineAddressArea(DesktopContext context, QWidget* parent = nullptr);

    void refresh();
    QrCodeDialog* showQrCode();
    ServerAddressDialog* showServerAddressDialog();
    // Serves on address from now on, under the overlay; the current
    // address does nothing.
    QCoro::Task<> switchServerAddress(ServerAddressItem address);
    void hideMultiAddressTip();

private:
    DesktopContext m_context;
    ClipBoardUtils m_clipboard;
    SidewaysScrollArea* m_addressScroll = nullptr;
    QPushButton* m_switch = nullptr;
    QPushButton* m_address = nullptr;
    QPushButton* m_code = nullptr;
    QWidget* m_tip = nullptr;
    QLabel* m_noNetwork = nullptr;
};
