#pragma once

#include "server/serveraddressitem.h"
#include "ui/desktop/kit/modallayer.h"

class QListWidget;

// Picks the address the server should serve on: one row per candidate
// (interface name, address:port). A row closes the dialog with its address;
// the close icon closes it without one; a click outside does nothing, so a
// stray click cannot switch or dismiss.
class ServerAddressDialog : public ModalLayer
{
    Q_OBJECT

public:
    ServerAddressDialog(QWidget* context, const QList<ServerAddressItem>& addresses, qint64 port);

    QListWidget& rows() { return *m_rows; }

    static constexpr int kWidth = 400;
    static constexpr int kHeight = 250;

Q_SIGNALS:
    void addressChosen(const ServerAddressItem& address);

protected:
    void escapePressed() override { close(); }
    QWidget* initialFocus() const override;
    void paintEvent(QPaintEvent* event) override;

private:
    QList<ServerAddressItem> m_addresses;
    QListWidget* m_rows;
    bool m_chosen = false;
};
