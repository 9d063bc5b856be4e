/*
 * Draws a peer row from the list model's roles alone, without touching the peer records. paint
 * lays down the background and divider first, then the avatar, the texts and last the focus frame,
 * so that later layers stay visible over earlier ones. Finished avatars are kept in a hash shared
 * by all rows, since painting happens far more often than a name or state changes.
 */
#include "ui/desktop/devices/mainnoderowdelegate.h"

#include "ui/desktop/devices/mainnodeiconbuilder.h"
#include "ui/desktop/devices/mainnodelistcontroller.h"
#include "ui/desktop/kit/theme.h"

#include <QPainter>

namespace {
constexpr int kPadding = 12;
constexpr int kGap = 10;
constexpr int kLineGap = 3;
}

const QPixmap& MainNodeRowDelegate::icon(const QModelIndex& index, bool offline) const
{
    const QString id = index.data(MainNodeListController::NodeUuidRole).toString();
    const QString name = index.data(MainNodeListController::NodeNameRole).toString();
    const QString plat = index.data(MainNodeListController::NodePlatRole).toString();
    // The key holds everything the picture is built from, so a renamed peer or one going offline
    // gets a new entry. The line break keeps neighbouring fields from running together.
    const QString key = QStringList { id, name, plat, offline ? QStringLiteral("grey") : QString() }.join(
        QLatin1Char('\n'));
    auto it = m_icons.find(key);
    if (it == m_icons.end()) {
        QPixmap pixmap = MainNodeIconBuilder::buildAvatar(id, name, plat, Theme::kNodeIconSize);
        it = m_icons.insert(key, offline ? MainNodeIconBuilder::greyed(pixmap) : pixmap);
    }
    // The reference points into the hash, so use it before the next call, which may insert and
    // move the entries.
    return *it;
}

void MainNodeRowDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool selected = index.data(MainNodeListController::SelectedRole).toBool();
    const bool offline = index.data(MainNodeListController::OfflineRole).toBool();
    const QRect row = option.rect;
    // The view uses one painter for many rows; the font and pen set here must not leak into the
    // next.
    painter->save();
    if (selected)
        painter->fillRect(row, Theme::kBackgroundGrey);
    else if (option.state & QStyle::State_MouseOver)
        painter->fillRect(row, Theme::kHoverGrey);
    painter->fillRect(QRect(row.left(), row.bottom(), row.width(), 1), Theme::kDivider);

    const int iconTop = row.top() + (row.height() - Theme::kNodeIconSize) / 2;
    painter->drawPixmap(QRect(row.left() + kPadding, iconTop, Theme::kNodeIconSize, Theme::kNodeIconSize),
        icon(index, offline));

    const int textLeft = row.left() + kPadding + Theme::kNodeIconSize + kGap;
    QRect textRect(textLeft, row.top(), row.right() - kPadding - textLeft, row.height());
    QFont font = option.font;
    font.setPixelSize(Theme::kNavTextSize);
    painter->setFont(font);
    const QFontMetrics metrics(font);
    if (offline) {
        // The word says it for those who cannot tell greys apart.
        QFont small = font;
        small.setPixelSize(Theme::kSmallTextSize);
        // This class has no Q_OBJECT and so no translation context of its own; it borrows the
        // model's.
        const QString tag = MainNodeListController::tr("离线");
        const int tagWidth = QFontMetrics(small).horizontalAdvance(tag) + kGap;
        painter->setFont(small);
        painter->setPen(Theme::kTextSecondary);
        painter->drawText(textRect, Qt::AlignRight | Qt::AlignVCenter, tag);
        // Narrowing the rectangle by the tag and a gap makes the name elide before it reaches the
        // tag.
        textRect.setRight(textRect.right() - tagWidth);
        painter->setFont(font);
    }
    painter->setPen(offline ? Theme::kTextSecondary : Theme::kTextPrimary);
    const QString name = metrics.elidedText(
        index.data(MainNodeListController::NodeNameRole).toString(), Qt::ElideRight, textRect.width());
    const QString foundVia = index.data(MainNodeListController::FoundViaRole).toString();
    if (foundVia.isEmpty()) {
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, name);
    } else {
        QFont small = font;
        small.setPixelSize(Theme::kSmallTextSize);
        const QFontMetrics smallMetrics(small);
        // Centres both lines as one block. In a row 60 high with lines of 20 and 15, top is (60 -
        // 20 - 3 - 15) / 2 = 11; the name fills 11 to 30 and the second line starts at 30 + 1 + 3
        // = 34, leaving 11 below.
        const int top = row.top() + (row.height() - metrics.height() - kLineGap - smallMetrics.height()) / 2;
        const QRect nameRect(textRect.left(), top, textRect.width(), metrics.height());
        painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, name);
        painter->setFont(small);
        painter->setPen(Theme::kTextSecondary);
        const QRect viaRect(
            textRect.left(), nameRect.bottom() + 1 + kLineGap, textRect.width(), smallMetrics.height());
        painter->drawText(viaRect, Qt::AlignLeft | Qt::AlignVCenter,
            smallMetrics.elidedText(foundVia, Qt::ElideRight, viaRect.width()));
    }

    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(Theme::kThemeBlue, 1, Qt::DotLine));
        // A 1-pixel pen draws one pixel beyond the rectangle's width and height, so -2 leaves the
        // same 1-pixel margin as on the left and top.
        painter->drawRect(row.adjusted(1, 1, -2, -2));
    }
    painter->restore();
}

QSize MainNodeRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return { option.rect.width(), Theme::kNavRowHeight };
}
