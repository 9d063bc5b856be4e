#pragma once

#include "ui/explorer/diritem.h"

#include <QWidget>

class QHBoxLayout;

// The folders from the space's root to the shown one, "/" first, separated
// by ">"; hidden at the root. A click on an entry reports it.
class ExplorerPathBar : public QWidget
{
    Q_OBJECT

public:
    explicit ExplorerPathBar(QWidget* parent = nullptr);

    void setEntries(const QList<DirItem>& entries);
    const QList<DirItem>& entries() const { return m_entries; }
    // The labels as shown, separators included.
    QStringList texts() const;

Q_SIGNALS:
    void entryTapped(const DirItem& entry);

private:
    QHBoxLayout* m_row;
    QList<DirItem> m_entries;
};
