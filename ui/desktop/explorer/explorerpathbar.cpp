/*
 * Turns a list of folders into a row of flat buttons with separators between them. setEntries()
 * rebuilds the whole row when the list differs from the stored one, and a click emits
 * entryTapped() with the folder behind that button.
 */
#include "ui/desktop/explorer/explorerpathbar.h"

#include "ui/desktop/kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

ExplorerPathBar::ExplorerPathBar(QWidget* parent)
    : QWidget(parent)
    , m_row(new QHBoxLayout(this))
{
    m_row->setContentsMargins(8, 4, 8, 4);
    m_row->setSpacing(4);
    // The stretch stays the last item: setEntries() clears the row down to it and inserts before
    // it, at count() - 1.
    m_row->addStretch(1);
    // Needed here because a first setEntries() with an empty list equals m_entries and returns
    // before setVisible().
    hide();
}

void ExplorerPathBar::setEntries(const QList<DirItem>& entries)
{
    if (entries == m_entries)
        return;
    m_entries = entries;
    while (m_row->count() > 1) {
        // takeAt() hands over the layout item but leaves its widget alive, so both are deleted.
        QLayoutItem* item = m_row->takeAt(0);
        delete item->widget();
        delete item;
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i > 0) {
            auto* separator = new QLabel(QStringLiteral(">"));
            separator->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::kTextSecondary.name()));
            m_row->insertWidget(m_row->count() - 1, separator);
        }
        const DirItem entry = entries[i];
        auto* button = new QPushButton(entry.label());
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        const bool current = i == entries.size() - 1;
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 2px 4px; color: %1; }")
                                  .arg(current ? Theme::kTextPrimary.name() : Theme::kLinkBlue.name()));
        button->setAccessibleName(entry.uri.uri());
        connect(button, &QPushButton::clicked, this, [this, entry] { Q_EMIT entryTapped(entry); });
        m_row->insertWidget(m_row->count() - 1, button);
    }
    setVisible(!entries.isEmpty());
}

QStringList ExplorerPathBar::texts() const
{
    QStringList texts;
    for (int i = 0; i < m_row->count(); ++i) {
        // The stretch has no widget, so both casts give null and it adds no text.
        QWidget* widget = m_row->itemAt(i)->widget();
        if (auto* button = qobject_cast<QPushButton*>(widget))
            texts.append(button->text());
        else if (auto* label = qobject_cast<QLabel*>(widget))
            texts.append(label->text());
    }
    return texts;
}
