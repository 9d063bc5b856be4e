/*
 * Lays out and paints one row of the transfer list and handles the mouse on its command buttons.
 * Everything is worked out from the row's rect and the model's roles, so drawing, clicks and
 * tooltips share one geometry: actionRect places a button, and actionAt turns a position back into
 * a button number by testing the same rects. The right-hand cell is measured first, and the name
 * and detail line get the width that remains. The hovered index and button are the only state
 * kept; setHover stores them and paint reads them.
 */
#include "ui/desktop/transfers/transferrowdelegate.h"

#include "ui/desktop/kit/progressstrip.h"
#include "ui/desktop/kit/svgutils.h"
#include "ui/desktop/kit/theme.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace {
constexpr int kSidePadding = 14;
constexpr int kFileIconSize = 30;
constexpr int kGap = 10;
constexpr int kActionSize = 28;
constexpr int kActionIconSize = 18;
constexpr int kActionGap = 2;
constexpr int kStripWidth = 110;
constexpr int kStripHeight = 4;
constexpr int kPercentWidth = 40;
constexpr int kNamePx = 13;
constexpr int kDetailPx = 11;
const QColor kFailedRed = QColor::fromRgba(0xFFE5484D);

using Kind = TransferListModel::RowKind;

// A role without data reads as 0, so such an index gets whichever kind has the value 0.
Kind kindAt(const QModelIndex& index)
{
    return Kind(index.data(TransferListModel::KindRole).toInt());
}

QFont pixelFont(QFont font, int px, bool bold = false)
{
    font.setPixelSize(px);
    font.setBold(bold);
    return font;
}

// Buttons plus the gaps between them: five take 5 * 28 + 4 * 2 = 148. Zero is handled apart
// because the formula would give -2.
int actionsWidth(int count)
{
    return count > 0 ? count * kActionSize + (count - 1) * kActionGap : 0;
}

// How wide the right-hand cell of a row is.
int cellWidth(const QModelIndex& index, const QFont& font)
{
    const int actions = actionsWidth(int(TransferListModel::actionsAt(index).size()));
    // The gap counts only when there are buttons to set apart from the bar or text.
    const int beside = actions > 0 ? kGap + actions : 0;
    // Bar, a space of 8 and the percentage; with one button beside them, 110 + 8 + 40 + 10 + 28 =
    // 196. The Running case in paint relies on this sum.
    if (kindAt(index) == Kind::Running)
        return kStripWidth + 8 + kPercentWidth + beside;
    // Buttons alone, without the leading gap, since paint draws no cell text for this kind.
    if (kindAt(index) == Kind::Finished)
        return actions;
    // Measured at kDetailPx + 1, the size paint uses for this text. The two must stay equal, or
    // the text no longer fits the space reserved for it.
    const QString cell = index.data(TransferListModel::CellRole).toString();
    return (cell.isEmpty() ? 0 : QFontMetrics(pixelFont(font, kDetailPx + 1)).horizontalAdvance(cell))
        + beside;
}
}

QSize TransferRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return QSize(option.rect.width(), kRowHeight);
}

// QRect::right() is the last pixel inside, hence the + 1. For a row 400 wide starting at 0, the
// buttons end at 399 - 14 + 1 = 386; with five, the first starts at 386 - 148 = 238 and the last
// at 238 + 4 * 30 = 358. count must be the number really shown, or every button shifts.
QRect TransferRowDelegate::actionRect(const QRect& row, int n, int count)
{
    const int right = row.right() - kSidePadding + 1;
    const int left = right - actionsWidth(count) + n * (kActionSize + kActionGap);
    return QRect(left, row.top() + (row.height() - kActionSize) / 2, kActionSize, kActionSize);
}

QString TransferRowDelegate::actionIcon(TransferListModel::Action action)
{
    using Action = TransferListModel::Action;
    // There is no default case, so a compiler can warn when a new Action has no icon here.
    switch (action) {
    case Action::Open:
        return QStringLiteral("ic_open_external");
    case Action::SaveAs:
        return QStringLiteral("ic_save");
    case Action::CopyToClipboard:
        return QStringLiteral("ic_copy");
    case Action::OpenFolder:
        return QStringLiteral("ic_reveal");
    case Action::Delete:
        return QStringLiteral("ic_delete");
    case Action::Cancel:
        return QStringLiteral("ic_close");
    case Action::Retry:
        return QStringLiteral("ic_refresh");
    case Action::Resume:
        return QStringLiteral("ic_resume");
    case Action::Remove:
        return QStringLiteral("ic_remove");
    }
    return QString();
}

// Two negative actions count as equal whatever their rows, so moving the pointer across rows
// without touching a button reports no change.
bool TransferRowDelegate::setHover(const QModelIndex& index, int action)
{
    if (action < 0 && m_hoverAction < 0)
        return false;
    if (m_hoverIndex == index && m_hoverAction == action)
        return false;
    // Stored as a persistent index, so the highlight stays with its row when rows above it come or
    // go.
    m_hoverIndex = index;
    m_hoverAction = action;
    return true;
}

// The result is a position in the list actionsAt returns for this index, and callers look it up in
// that list. The 2 pixels between buttons belong to none of them and give -1.
int TransferRowDelegate::actionAt(const QModelIndex& index, const QRect& row, QPoint pos)
{
    const auto actions = TransferListModel::actionsAt(index);
    for (int n = 0; n < actions.size(); ++n) {
        if (actionRect(row, n, int(actions.size())).contains(pos))
            return n;
    }
    return -1;
}

void TransferRowDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(row, Theme::kHoverGrey);
    // drawRect's outline reaches one pixel beyond the rect at the right and bottom, so those sides
    // move in by 2 to leave the same 1-pixel margin as the left and top.
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(Theme::kThemeBlue, 1, Qt::DotLine));
        painter->drawRect(row.adjusted(1, 1, -2, -2));
    }
    painter->fillRect(
        QRect(row.left() + kSidePadding, row.bottom(), row.width() - 2 * kSidePadding, 1), Theme::kDivider);

    const QString name = index.data(Qt::DisplayRole).toString();
    const QRect icon(row.left() + kSidePadding, row.top() + (row.height() - kFileIconSize) / 2, kFileIconSize,
        kFileIconSize);
    const bool folder = index.data(TransferListModel::FolderRole).toBool();
    painter->drawPixmap(
        icon, SvgUtils::getSvgOriginal(SvgUtils::fileIconName(name, folder), kFileIconSize, kFileIconSize));

    const Kind kind = kindAt(index);
    // The cell's width decides how much is left for the text. In a finished row 400 wide with five
    // buttons, the cell starts at 386 - 148 = 238 and the text at 14 + 30 + 10 = 54, which leaves
    // 238 - 10 - 54 = 174.
    const int cell = cellWidth(index, option.font);
    const QRect right(row.right() - kSidePadding + 1 - cell, row.top(), cell, row.height());
    const int textLeft = icon.right() + 1 + kGap;
    // In a very narrow row the difference goes negative; zero keeps the rects and the eliding
    // valid.
    const int textWidth = std::max(0, right.left() - kGap - textLeft);
    const QString detail = index.data(TransferListModel::DetailRole).toString();

    const QFont nameFont = pixelFont(option.font, kNamePx);
    const QFont detailFont = pixelFont(option.font, kDetailPx);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics detailMetrics(detailFont);
    // One line alone sits in the middle; two share the row.
    const int block = nameMetrics.height() + (detail.isEmpty() ? 0 : 3 + detailMetrics.height());
    const int top = row.top() + (row.height() - block) / 2;
    painter->setFont(nameFont);
    painter->setPen(Theme::kTextPrimary);
    painter->drawText(QRect(textLeft, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        nameMetrics.elidedText(name, Qt::ElideMiddle, textWidth));
    if (!detail.isEmpty()) {
        painter->setFont(detailFont);
        painter->setPen(Theme::kTextSecondary);
        painter->drawText(QRect(textLeft, top + nameMetrics.height() + 3, textWidth, detailMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter, detailMetrics.elidedText(detail, Qt::ElideRight, textWidth));
    }

    const QString cellText = index.data(TransferListModel::CellRole).toString();
    const QFont cellFont = pixelFont(option.font, kDetailPx + 1);
    painter->setFont(cellFont);
    const auto actions = TransferListModel::actionsAt(index);
    switch (kind) {
    case Kind::Running: {
        // The percentage is placed from the right and the bar from the left; they meet with 8
        // between them only because cellWidth added the same parts. With one button in a 400-wide
        // row, the bar covers 190 to 300 and the percentage 308 to 348, and the button starts at
        // 358.
        const int actionsLeft
            = actions.isEmpty() ? right.right() + 1 : actionRect(row, 0, int(actions.size())).left() - kGap;
        const QRectF strip(right.left(), right.center().y() - kStripHeight / 2.0, kStripWidth, kStripHeight);
        paintProgressStrip(*painter, strip, index.data(TransferListModel::FractionRole).toDouble());
        painter->setPen(Theme::kTextPrimary);
        painter->drawText(QRect(actionsLeft - kPercentWidth, right.top(), kPercentWidth, right.height()),
            Qt::AlignRight | Qt::AlignVCenter, cellText);
        break;
    }
    case Kind::Finished:
        break;
    default: {
        // The text shares the cell with the buttons, so it has to end a gap before the first one.
        QRect text = right;
        if (!actions.isEmpty())
            text.setRight(actionRect(row, 0, int(actions.size())).left() - kGap);
        painter->setPen(kind == Kind::Failed ? kFailedRed : Theme::kTextSecondary);
        painter->drawText(text, Qt::AlignRight | Qt::AlignVCenter, cellText);
        break;
    }
    }
    for (int n = 0; n < actions.size(); ++n) {
        const QRect button = actionRect(row, n, int(actions.size()));
        // Both row and button must match. While nothing is hovered m_hoverAction is negative and
        // equals no n, so a stale m_hoverIndex does no harm.
        const bool hovered = m_hoverIndex == index && m_hoverAction == n;
        if (hovered) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(Theme::kHoverTint);
            painter->drawRoundedRect(button, Theme::kButtonRadius, Theme::kButtonRadius);
        }
        const bool destructive = actions[n] == TransferListModel::Action::Delete
            || actions[n] == TransferListModel::Action::Cancel
            || actions[n] == TransferListModel::Action::Remove;
        // A failed folder's retry stays red, so the failure still shows.
        const QColor colour
            = (destructive && hovered) || kind == Kind::Failed ? kFailedRed : Theme::kThemeBlue;
        // Centres the glyph: the centre of a 28-pixel button is pixel 13, and 13 - 8 = 5 leaves 5
        // pixels on either side of the 18.
        const QRect glyph(button.center() - QPoint(kActionIconSize / 2 - 1, kActionIconSize / 2 - 1),
            QSize(kActionIconSize, kActionIconSize));
        painter->drawPixmap(
            glyph, SvgUtils::getSvgCommon(actionIcon(actions[n]), colour, kActionIconSize, kActionIconSize));
    }
    painter->restore();
}

bool TransferRowDelegate::editorEvent(
    QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // Commands run on release of the left button. Any other event, and a release beside the
    // buttons, goes on to the base class.
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const int action = actionAt(index, option.rect, mouse->position().toPoint());
        if (mouse->button() == Qt::LeftButton && action >= 0) {
            // The index is not used after the signal, because a slot may change the model and
            // leave it stale.
            Q_EMIT actionTriggered(index.row(), TransferListModel::actionsAt(index).at(action));
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool TransferRowDelegate::helpEvent(
    QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip) {
        const int action = actionAt(index, option.rect, event->pos());
        if (action >= 0) {
            const auto actions = TransferListModel::actionsAt(index);
            // Passing the button's rect makes Qt hide the tip once the pointer leaves that button.
            QToolTip::showText(event->globalPos(), TransferListModel::actionText(actions.at(action)),
                view->viewport(), actionRect(option.rect, action, int(actions.size())));
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
