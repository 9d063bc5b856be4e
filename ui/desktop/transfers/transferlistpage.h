#pragma once

#include "ui/desktop/kit/desktopcontext.h"
#include "ui/desktop/kit/modallayer.h"
#include "ui/explorer/transferlistmodel.h"

#include <QTimer>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class RoundCornerContainer;
class TransferRowDelegate;

// The transfer list over the main window, 80 from its sides and 60 from
// its top and bottom: a header with a close button, then "空空如也" or the
// rows. The rows are read again every second while the page is shown and
// not at all otherwise. Escape, the close button or a click outside close
// it; closing deletes it.
class TransferListPage : public ModalLayer
{
    Q_OBJECT

public:
    static constexpr int kSideMargin = 80;
    static constexpr int kTopMargin = 60;

    TransferListPage(QWidget* context, DesktopContext desktop);

    TransferListModel& model() { return *m_model; }
    QListView& list() { return *m_list; }
    // "空空如也" shows instead of the list.
    bool showsEmpty() const;
    bool isPolling() const { return m_timer.isActive(); }
    // Reads the items again, as the timer does.
    void refresh();
    // What the row's command buttons (and its context menu) do.
    void runAction(int row, TransferListModel::Action action);

protected:
    QRect contentGeometry(QSize layerSize) const override;
    void outsideClicked() override;
    void escapePressed() override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showMenu(const QModelIndex& index, QPoint globalPos);
    void confirmDelete(std::shared_ptr<QuaymoverItem> item);

    DesktopContext m_desktop;
    TransferListModel* m_model;
    TransferRowDelegate* m_delegate;
    RoundCornerContainer* m_card;
    QStackedWidget* m_stack;
    // "清除已完成", shown while any row arrived.
    QPushButton* m_clearArrived;
    QListView* m_list;
    QLabel* m_empty;
    QTimer m_timer;
};
