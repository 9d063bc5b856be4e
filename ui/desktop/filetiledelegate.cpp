/*
 * Paints a file or folder as a rounded tile: thumbnail or type icon on top, the name below it and,
 * for files, a line with the size and optionally a download button. The geometry is computed
 * afresh from the cell, and paint() and editorEvent() share downloadButtonRect(), so the clickable
 * area is the drawn one. Picture, name, size text and selection are read from the model's roles on
 * each paint. A left release on the button emits downloadClicked with the row; other events go to
 * the base class.
 */
#include "ui/desktop/filetiledelegate.h"

#include "files/filethumbnailmgr.h"
#include "files/filetypeutils.h"
#include "ui/desktop/svgutils.h"
#include "ui/desktop/theme.h"
#include "ui/explorer/fileitemlistmodel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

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
    // The side is the smaller of the inner width and 11/20 of the height. A 120 x 150 cell has a
    // 116 x 146 tile, so min(104, 80) = 80, with 18 px left over on either side.
    const int side = std::max(0, std::min(tile.width() - 2 * kPadding, tile.height() * 11 / 20));
    return QRect(tile.left() + (tile.width() - side) / 2, tile.top() + kPadding, side, side);
}

// Up to maxLines lines of text in width, as many as box holds (one at
// least), the last one elided.
void drawLines(QPainter* painter, const QString& text, QRect box, int maxLines)
{
    const QFontMetrics metrics(painter->font());
    // A box 30 high with lines of 14 gives 30 / 14 = 2 lines, and a box lower than one line still
    // gets one. The caller's maxLines must be at least 1, since clamp needs its lower bound not to
    // exceed the upper; the inner max avoids a division by zero.
    maxLines = std::clamp(box.height() / std::max(1, metrics.height()), 1, maxLines);
    QTextLayout layout(text, painter->font());
    layout.beginLayout();
    int y = box.top();
    for (int line = 0; line < maxLines; ++line) {
        QTextLine textLine = layout.createLine();
        if (!textLine.isValid())
            break;
        // The layout breaks the line at this width, so textLength() is meaningful only afterwards.
        textLine.setLineWidth(box.width());
        const bool last = line == maxLines - 1;
        // The last allowed line takes all the remaining text, not just what the layout put on it;
        // otherwise a cut name would show no ellipsis. Eliding in the middle keeps the end of the
        // name, such as its extension, in sight.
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
    // Each cell gives up 2 px on every side, so tiles in adjoining cells lie 4 px apart.
    return cell.adjusted(kSpacing / 2, kSpacing / 2, -kSpacing / 2, -kSpacing / 2);
}

QString FileTileDelegate::iconName(const QModelIndex& index)
{
    return iconName(
        index.data(Qt::DisplayRole).toString(), index.data(FileItemListModel::IsDirRole).toBool());
}

QString FileTileDelegate::iconName(const QString& fileName, bool isDir)
{
    // Tested before the name, so a folder called "a.png" keeps the folder icon.
    if (isDir)
        return QStringLiteral("ic_folder");
    if (FileTypeUtils::isImg({ fileName }))
        return QStringLiteral("ic_file_image");
    using Kind = FileThumbnailMgr::FileIconKind;
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a kind added later. Images were settled above and have no case here.
    switch (FileThumbnailMgr::fileIconKind(fileName)) {
    case Kind::Video:
        return QStringLiteral("ic_file_video");
    case Kind::Audio:
        return QStringLiteral("ic_file_audio");
    case Kind::Archive:
        return QStringLiteral("ic_file_archive");
    case Kind::Word:
        return QStringLiteral("ic_file_doc");
    case Kind::Sheet:
    case Kind::Csv:
        return QStringLiteral("ic_file_sheet");
    case Kind::Slides:
        return QStringLiteral("ic_file_slide");
    case Kind::Pdf:
        return QStringLiteral("ic_file_pdf");
    case Kind::Text:
        return QStringLiteral("ic_file_text");
    case Kind::Other:
        break;
    }
    return QStringLiteral("ic_file");
}

QRect FileTileDelegate::downloadButtonRect(const QRect& cell, const QModelIndex& index) const
{
    // The null rectangle means "no button": it contains no point, so editorEvent() cannot hit it,
    // and paint() recognises it by isEmpty().
    if (!m_withDownload || index.data(FileItemListModel::IsDirRole).toBool())
        return QRect();
    const QRect tile = tileRect(cell);
    // For a 120 x 150 cell at the origin, tile.right() is 117 and tile.bottom() is 147, so the
    // button starts at (93, 123).
    return QRect(tile.right() - kPadding - kDownloadSize, tile.bottom() - kPadding - kDownloadSize,
        kDownloadSize, kDownloadSize);
}

void FileTileDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The view paints its other cells with the same painter, so pen, brush, font and hints are put
    // back at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect tile = tileRect(option.rect);
    const bool selected = index.data(FileItemListModel::SelectedRole).toBool();
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    QColor fill = Qt::white;
    // Selection comes before hover, so a selected tile keeps its tint under the pointer.
    if (selected)
        fill = QColor(Theme::kThemeBlue.red(), Theme::kThemeBlue.green(), Theme::kThemeBlue.blue(), 28);
    else if (hovered)
        fill = Theme::kHoverGrey;
    painter->setPen(selected ? QPen(Theme::kThemeBlue, 1.5) : Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(QRectF(tile).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);

    const QRect picture = pictureRect(tile);
    const QImage thumb = index.data(FileItemListModel::ThumbImageRole).value<QImage>();
    if (!thumb.isNull()) {
        // Fits the whole thumbnail into the square: 400 x 200 in a square of 80 becomes 80 x 40,
        // centred. Smaller images are enlarged the same way.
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
    // In a 120 x 150 cell the picture ends at y = 87 and a file's nameBottom is 123, so the box is
    // 104 wide and 123 - 87 - 6 = 30 high. That holds two lines of up to 15 px; with a taller font
    // drawLines() falls back to one.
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
        // The size shares its line with the button, so the text ends 4 px before it and is
        // left-aligned; without a button it is centred over the full width.
        if (!button.isEmpty())
            sizeBox.setRight(button.left() - 4);
        painter->drawText(sizeBox, Qt::AlignVCenter | (button.isEmpty() ? Qt::AlignHCenter : Qt::AlignLeft),
            index.data(FileItemListModel::SizeTextRole).toString());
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

bool FileTileDelegate::editorEvent(
    QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // option.rect is the cell, as in paint(), so both compute the same button. Returning true
        // marks the release as handled, and the base class does not get it.
        if (mouse->button() == Qt::LeftButton
            && downloadButtonRect(option.rect, index).contains(mouse->position().toPoint())) {
            Q_EMIT downloadClicked(index.row());
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
