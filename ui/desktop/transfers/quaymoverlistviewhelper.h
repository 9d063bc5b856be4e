#pragma once

#include "ui/desktop/kit/desktopcontext.h"
#include "ui/desktop/kit/valuenotifierforrefresh.h"

#include <QObject>
#include <QPointer>

class QAbstractButton;
class TransferListPage;

// The title bar's way into the transfer list: a button that says how many
// items there are and shows a red dot once the list has grown beyond the
// most it ever held, until the list is opened. Lives as long as the main
// page that owns it.
class QuaymoverListViewHelper : public QObject
{
    Q_OBJECT

public:
    QuaymoverListViewHelper(DesktopContext context, QObject* parent);

    // Listens to the transfer list (once), then makes the title-bar button,
    // which follows every refresh.
    QAbstractButton* build();
    // The one listener of the transfer list; a second call does nothing.
    void setListener();

    bool hasNewItems() const { return m_hasNewItems; }
    int seenCount() const { return m_seenCount; }
    // "传输列表(" count ")".
    QString buttonText() const;
    // Clears the dot and opens the list over the button's window.
    TransferListPage* openList(QWidget* context);
    // The list while it is open.
    TransferListPage* openPage() const;

private:
    void onListChanged();

    DesktopContext m_context;
    ValueNotifierForRefresh m_forRefresh;
    bool m_hasNewItems = false;
    int m_seenCount = 0;
    bool m_listenerSet = false;
    QPointer<TransferListPage> m_page;
};
