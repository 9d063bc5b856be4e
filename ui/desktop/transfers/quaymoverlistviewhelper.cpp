/*
 * Connects the transfer list to its title-bar button. A change in the list updates the highest
 * count and the new-items flag, then a refresh makes the button read its text again and repaint. A
 * click or the shortcut goes the other way: it clears the flag, refreshes the button and opens the
 * list page, reusing one that is still open.
 */
#include "ui/desktop/transfers/quaymoverlistviewhelper.h"

#include "files/nodequaymovermgrs.h"
#include "ui/desktop/kit/svgutils.h"
#include "ui/desktop/kit/theme.h"
#include "ui/desktop/transfers/transferlistpage.h"

#include <QAbstractButton>
#include <QPainter>
#include <QShortcut>

namespace {
constexpr int kDotSize = 6;
constexpr int kTextPx = 12;
constexpr int kIconSize = 16;
constexpr int kPadding = 10;

// The caption's transfer-list button: icon and "传输列表(n)" in white, and
// the red dot at its top right while there is something new.
class TransferListButton : public QAbstractButton
{
public:
    TransferListButton(QuaymoverListViewHelper& helper, QWidget* parent)
        : QAbstractButton(parent)
        , m_helper(&helper)
    {
        setObjectName(QStringLiteral("captionTransfers"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
        setFixedHeight(Theme::kTitleBarHeight);
        QFont f = font();
        f.setPixelSize(kTextPx);
        setFont(f);
        // Comes after the font is set, because the width is measured with it.
        rebuild();
    }

    void rebuild()
    {
        // Once the helper is gone the button keeps its last text and width.
        if (!m_helper)
            return;
        setText(m_helper->buttonText());
        setAccessibleName(text());
        setToolTip(text() + QStringLiteral(" (Ctrl+J)"));
        // Padding, icon, gap, text, padding: 10 + 16 + 6 + text + 10, so a text 80 wide gives 122.
        // The painting below relies on the same sums.
        setFixedWidth(kPadding + kIconSize + 6 + fontMetrics().horizontalAdvance(text()) + kPadding);
        // The dot can come or go while the text stays the same, so a repaint is asked for every
        // time.
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isDown())
            painter.fillRect(rect(), QColor(255, 255, 255, 70));
        else if (underMouse())
            painter.fillRect(rect(), Theme::kCaptionHover);
        const QRect icon(kPadding, (height() - kIconSize) / 2, kIconSize, kIconSize);
        painter.drawPixmap(
            icon, SvgUtils::getSvgCommon(QStringLiteral("ic_transfer"), Qt::white, kIconSize, kIconSize));
        painter.setPen(Qt::white);
        // QRect::right() is the last pixel inside, 25 here, so adding 1 and the gap of 6 starts
        // the text at 32.
        const QRect label = rect().adjusted(icon.right() + 1 + 6, 0, -kPadding, 0);
        painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, text());
        if (m_helper && m_helper->hasNewItems()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgba(0xFFFF3B30));
            const int textTop = (height() - fontMetrics().height()) / 2;
            // The dot takes the pixels from width - 9 to width - 4, inside the right padding, and
            // so stays clear of the text.
            painter.drawEllipse(QRect(width() - kPadding + 1, textTop - kDotSize / 2, kDotSize, kDotSize));
        }
        if (hasFocus()) {
            painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(rect().adjusted(2, 6, -3, -7));
        }
    }

private:
    // The caption that holds the button may outlive the helper by a moment
    // while the main page is torn down.
    QPointer<QuaymoverListViewHelper> m_helper;
};
}

QuaymoverListViewHelper::QuaymoverListViewHelper(DesktopContext context, QObject* parent)
    : QObject(parent)
    , m_context(context)
{
}

void QuaymoverListViewHelper::setListener()
{
    // A second connection would run the handler twice for each change.
    if (m_listenerSet)
        return;
    m_listenerSet = true;
    connect(&m_context.transferMgrs, &NodeQuaymoverMgrs::transferListChanged, this,
        &QuaymoverListViewHelper::onListChanged);
}

void QuaymoverListViewHelper::onListChanged()
{
    // The mark starts at 0, so the first items count as new. After 3 items, dropping to 2 and
    // returning to 3 sets nothing; a fourth sets the flag.
    const int count = int(m_context.transferMgrs.getAllTransferItems().size());
    // The highest count ever seen: deleting and adding back is nothing new.
    if (m_seenCount < count) {
        m_seenCount = count;
        m_hasNewItems = true;
    }
    // Runs even when the count fell, since the button shows the current number.
    m_forRefresh.refresh();
}

QString QuaymoverListViewHelper::buttonText() const
{
    return tr("传输列表(%1)").arg(m_context.transferMgrs.getAllTransferItems().size());
}

QAbstractButton* QuaymoverListViewHelper::build()
{
    setListener();
    auto* button = new TransferListButton(*this, nullptr);
    // With the button as receiver, the connection ends when the button is destroyed.
    connect(&m_forRefresh, &ValueNotifierForRefresh::refreshed, button, [button] { button->rebuild(); });
    connect(button, &QAbstractButton::clicked, this, [this, button] { openList(button); });
    // The key browsers use for their downloads.
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_J), button);
    shortcut->setContext(Qt::WindowShortcut);
    // Going through click() gives the key the same path as the mouse.
    connect(shortcut, &QShortcut::activated, button, &QAbstractButton::click);
    return button;
}

TransferListPage* QuaymoverListViewHelper::openList(QWidget* context)
{
    m_hasNewItems = false;
    m_forRefresh.refresh();
    // The page deletes itself on close, which resets this guarded pointer; a null here means that
    // a new page is needed.
    if (!m_page)
        m_page = new TransferListPage(context, m_context);
    m_page->open();
    return m_page;
}

TransferListPage* QuaymoverListViewHelper::openPage() const
{
    return m_page;
}
