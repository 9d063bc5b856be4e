/*
 * Stacks a bold title over a smaller, word-wrapped text; both start empty and are filled through
 * the setters.
 */
#include "ui/desktop/placeholderpage.h"

#include "ui/desktop/theme.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderPage::PlaceholderPage(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);
    m_title = new QLabel(this);
    m_title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600; color: %1;")
                               .arg(Theme::kTextPrimary.name()));
    m_title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_title);
    m_lines = new QLabel(this);
    m_lines->setStyleSheet(QStringLiteral("font-size: 13px; color: %1;").arg(Theme::kTextSecondary.name()));
    m_lines->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_lines->setWordWrap(true);
    layout->addWidget(m_lines);
    // Takes the spare height, so both labels stay at the top.
    layout->addStretch(1);
}

void PlaceholderPage::setTitle(const QString& title)
{
    m_title->setText(title);
}

void PlaceholderPage::setLines(const QStringList& lines)
{
    // One label holds all the lines, so each call replaces the earlier text and an empty list
    // clears it.
    m_lines->setText(lines.join(QLatin1Char('\n')));
}
