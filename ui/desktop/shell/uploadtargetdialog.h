#pragma once

#include "server/transfernodewrap.h"
#include "ui/desktop/kit/carddialog.h"

#include <memory>

class QListWidget;

// "发送到设备": files given on a command line go to the peer picked here,
// one row per peer that can receive now. A row closes the dialog with its
// peer; "取消", Escape or a click outside close it without one.
class UploadTargetDialog : public CardDialog
{
    Q_OBJECT

public:
    UploadTargetDialog(QWidget* context, QList<std::shared_ptr<TransferNodeWrap>> peers, int fileCount);

    QListWidget& rows() { return *m_rows; }

Q_SIGNALS:
    void peerChosen(std::shared_ptr<TransferNodeWrap> peer);

protected:
    void outsideClicked() override { close(); }
    void escapePressed() override { close(); }
    QWidget* initialFocus() const override;

private:
    QList<std::shared_ptr<TransferNodeWrap>> m_peers;
    QListWidget* m_rows;
    bool m_chosen = false;
};
