/*
 * Draws an explorer tile straight from the model's roles and turns a click on its download button
 * into a signal. All geometry starts from the grid cell: tileRect() shrinks it to the tile, and
 * the picture, name, size line and button are placed inside that. paint() and editorEvent() both
 * ask downloadButtonRect(), so the button is clicked exactly where it is drawn. The delegate keeps
 * no state per tile.
 */
#include "ui/desktop/explorer/filetiledelegate.h"

#include "ui/desktop/kit/svgutils.h"
#include "ui/desktop/kit/theme.h"
#include "ui/explorer/fileitemlistmodel.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>

#include <algorithm>

namespace {
constexpr int kSpacing = 4;
constexpr int kPadding = 6;
constexpr int kDownloadSize = 18;
constexpr int kNameFontPx = 12;
constexpr int kSizeFontPx = 10;

// The top part of the tile: a square for the picture.
QRect pictureRect(const QRect& tile)
{
    // The side is limited by the width less padding and by 11/20 of the height, and is never
    // negative. A 116 x 146 tile gives min(104, 80) = 80, placed 18 from the left edge.
    const int side = std::max(0, std::min(tile.width() - 2 * kPadding, tile.height() * 11 / 20));
    return QRect(tile.left() + (tile.width() - side) / 2, tile.top() + kPadding, side, side);
}

// Up to maxLines lines of text in width, as many as box holds (one at
// least), the last one elided.
void drawLines(QPainter* painter, const QString& text, QRect box, int maxLines)
{
    const QFontMetrics metrics(painter->font());
    // A box 30 high holds two lines of a 15 pixel font height but only one of 16; even a box too
    // low for one line still gets one.
    maxLines = std::clamp(box.height() / std::max(1, metrics.height()), 1, maxLines);
    QTextLayout layout(text, painter->font());
    // Names seldom have spaces: break inside a word rather than cut the
    // first line short.
    QTextOption wrapping(Qt::AlignHCenter);
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrapping);
    layout.beginLayout();
    int y = box.top();
    for (int line = 0; line < maxLines; ++line) {
        QTextLine textLine = layout.createLine();
        if (!textLine.isValid())
            break;
        // The width must be set before textLength() is read, since it decides where the line
        // breaks.
        textLine.setLineWidth(box.width());
        const bool last = line == maxLines - 1;
        // The last line takes all the remaining text, not just what was laid out on it, so that
        // eliding has something to cut. The cut is in the middle, which keeps the end of a long
        // file name, its extension, in view.
        QString piece = text.mid(textLine.textStart(), last ? -1 : textLine.textLength());
        piece = metrics.elidedText(piece, Qt::ElideMiddle, box.width());
        painter->drawText(
            QRect(box.left(), y, box.width(), metrics.height()), Qt::AlignHCenter | Qt::AlignTop, piece);
        y += metrics.height();
    }
    layout.endLayout();
}
}

FileTileDelegate::FileTileDelegate(bool withDownload, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_withDownload(withDownload)
{
}

QRect FileTileDelegate::tileRect(const QRect& cell)
{
    // Half the spacing comes off each side, so neighbouring tiles end up the full 4 apart: a 120 x
    // 150 cell holds a 116 x 146 tile.
    return cell.adjusted(kSpacing / 2, kSpacing / 2, -kSpacing / 2, -kSpacing / 2);
}

QString FileTileDelegate::iconName(const QModelIndex& index)
{
    return SvgUtils::fileIconName(
        index.data(Qt::DisplayRole).toString(), index.data(FileItemListModel::IsDirRole).toBool());
}

QRect FileTileDelegate::downloadButtonRect(const QRect& cell, const QModelIndex& index) const
{
    // The empty rectangle contains no point and tells paint() to centre the size text, so callers
    // need no check of their own for folders.
    if (!m_withDownload || index.data(FileItemListModel::IsDirRole).toBool())
        return QRect();
    const QRect tile = tileRect(cell);
    return QRect(tile.right() - kPadding - kDownloadSize, tile.bottom() - kPadding - kDownloadSize,
        kDownloadSize, kDownloadSize);
}

void FileTileDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The painter is shared with the other tiles, so the hints, pen, brush and font set below are
    // undone by restore() at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect tile = tileRect(option.rect);
    // The selection comes from the model's role, not from the view's State_Selected; it takes
    // precedence over hovering.
    const bool selected = index.data(FileItemListModel::SelectedRole).toBool();
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    QColor fill = Qt::white;
    if (selected)
        fill = QColor(Theme::kThemeBlue.red(), Theme::kThemeBlue.green(), Theme::kThemeBlue.blue(), 28);
    else if (hovered)
        fill = Theme::kHoverGrey;
    painter->setPen(selected ? QPen(Theme::kThemeBlue, 1.5) : Qt::NoPen);
    painter->setBrush(fill);
    // The half pixel inset keeps most of the 1.5 wide outline inside the tile.
    painter->drawRoundedRect(QRectF(tile).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);

    const QRect picture = pictureRect(tile);
    const QImage thumb = index.data(FileItemListModel::ThumbImageRole).value<QImage>();
    if (!thumb.isNull()) {
        // Fitted without distortion and centred: a 160 x 90 thumbnail in an 80 x 80 square is
        // drawn at 80 x 45.
        const QSize size = thumb.size().scaled(picture.size(), Qt::KeepAspectRatio);
        const QRect target(picture.center() - QPoint(size.width() / 2, size.height() / 2), size);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(target, thumb);
    } else {
        painter->drawPixmap(
            picture, SvgUtils::getSvgOriginal(iconName(index), picture.width(), picture.height()));
    }

    const bool isDir = index.data(FileItemListModel::IsDirRole).toBool();
    QFont font = option.font;
    font.setPixelSize(kNameFontPx);
    painter->setFont(font);
    painter->setPen(Theme::kTextPrimary);
    // A file's name keeps clear of its size line below.
    const int nameBottom = isDir ? tile.bottom() : tile.bottom() - kPadding - kDownloadSize;
    // In a 116 x 146 tile a file's name gets a box 30 high, between the picture and the size line;
    // a folder's box reaches down to the tile's bottom.
    const QRect nameBox(tile.left() + kPadding, picture.bottom() + 6, tile.width() - 2 * kPadding,
        nameBottom - picture.bottom() - 6);
    drawLines(painter, index.data(FileItemListModel::NameRole).toString(), nameBox, isDir ? 1 : 2);

    if (!isDir) {
        font.setPixelSize(kSizeFontPx);
        painter->setFont(font);
        painter->setPen(Theme::kTextSecondary);
        const QRect button = downloadButtonRect(option.rect, index);
        QRect sizeBox(tile.left() + kPadding, tile.bottom() - kPadding - kDownloadSize,
            tile.width() - 2 * kPadding, kDownloadSize);
        if (!button.isEmpty())
            sizeBox.setRight(button.left() - 4);
        // Elided only after sizeBox has been narrowed for the button, and measured with the size
        // font rather than the name's.
        const QString sizeText = QFontMetrics(font).elidedText(
            index.data(FileItemListModel::SizeTextRole).toString(), Qt::ElideRight, sizeBox.width());
        painter->drawText(
            sizeBox, Qt::AlignVCenter | (button.isEmpty() ? Qt::AlignHCenter : Qt::AlignLeft), sizeText);
        if (!button.isEmpty())
            painter->drawPixmap(button,
                SvgUtils::getSvgCommon(
                    QStringLiteral("ic_download"), Theme::kThemeBlue, button.width(), button.height()));
    }
    painter->restore();
}

QSize FileTileDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // The view's grid decides; this is only a fallback.
    return option.rect.isValid() ? option.rect.size() : QSize(120, 150);
}

bool FileTileDelegate::helpEvent(
    QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // The whole name, which the tile may have cut, and the size beside it.
    QString text = index.data(FileItemListModel::NameRole).toString();
    if (!index.data(FileItemListModel::IsDirRole).toBool())
        text += QLatin1Char('\n') + index.data(FileItemListModel::SizeTextRole).toString();
    QToolTip::showText(event->globalPos(), text, view, option.rect);
    return true;
}

bool FileTileDelegate::editorEvent(
    QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Both the cell and the mouse position are in viewport coordinates, so they compare
        // directly. The release counts, not the press, and returning true marks it as handled;
        // elsewhere on the tile the base class gets the event.
        if (mouse->button() == Qt::LeftButton
            && downloadButtonRect(option.rect, index).contains(mouse->position().toPoint())) {
            Q_EMIT downloadClicked(index.row());
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
