#pragma once

#include "peers/transfernodemgr.h"

#include <QPushButton>
#include <QString>
#include <QWidget>

#include <memory>

// What the desktop tests look for over a window: the dialog shown, its
// buttons, and the peer the node list holds at an address.

// The visible dialog of that kind over window, if any.
template <typename Dialog> Dialog* openDialog(QWidget* window)
{
    for (auto* dialog : window->findChildren<Dialog*>()) {
        if (dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Clicks the visible button of that text; false when there is none.
inline bool clickButton(QWidget* dialog, const QString& text)
{
    for (auto* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == text && button->isVisible()) {
            button->click();
            return true;
        }
    }
    return false;
}

// The listed peer whose address is on ip.
inline std::shared_ptr<TransferNodeWrap> listedPeer(TransferNodeMgr& nodes, const QString& ip)
{
    for (const auto& wrap : nodes.getNodeList()) {
        if (wrap->transferNode->nodeAddress.contains(QStringLiteral("//") + ip + QLatin1Char(':')))
            return wrap;
    }
    return nullptr;
}
