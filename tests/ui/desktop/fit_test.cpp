/*
 * Builds the main window in Chinese and in English, takes it through its device and clipboard
 * pages at two sizes, and fails with a readable list of the widgets that do not fit. The measuring
 * walks the widget tree and compares rectangles and font metrics, not pixels. It needs a finished
 * layout, so the event loop runs after each switch of page. The default locale is shared by the
 * whole process and is put back at the end.
 */
#include "ui/desktop/devices/mainselectednavcontroller.h"
#include "ui/desktop/shell/desktopshell.h"

#include "tests/ui/desktop/mainpagefixture.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QTranslator>

#include <functional>

namespace {
// What a person would see cut or spilling over: a label whose text does not
// fit its rectangle, a widget that leaves its parent. Inside scroll areas
// content may be larger than its frame (that is what scrolling is for),
// except in height where only sideways scrolling is offered.
QStringList misfitsIn(QWidget* root)
{
    QStringList misfits;
    const auto describe = [](QWidget* widget) {
        return QStringLiteral("%1 \"%2\"")
            .arg(QString::fromLatin1(widget->metaObject()->className()),
                widget->objectName().isEmpty() ? widget->accessibleName() : widget->objectName());
    };
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        // A widget that is a window of its own has screen coordinates, so comparing it with its
        // parent's rectangle would mean nothing.
        if (!widget->isVisibleTo(root) || widget->isWindow())
            continue;
        QAbstractScrollArea* scroller = nullptr;
        for (QWidget* up = widget->parentWidget(); up && up != root && !scroller; up = up->parentWidget())
            scroller = qobject_cast<QAbstractScrollArea*>(up);
        QWidget* parent = widget->parentWidget();
        // geometry() is in the parent's coordinates, so it can be held against the parent's own
        // rect(). A widget with no width or height shows nothing and is passed over.
        if (!scroller && parent && !parent->rect().contains(widget->geometry()) && widget->width() > 0
            && widget->height() > 0)
            misfits.append(describe(widget)
                + QStringLiteral(" leaves its parent: %1,%2 %3×%4 in %5×%6")
                      .arg(widget->x())
                      .arg(widget->y())
                      .arg(widget->width())
                      .arg(widget->height())
                      .arg(parent->width())
                      .arg(parent->height())
                + QString::fromLatin1(parent->metaObject()->className()));
        auto* label = qobject_cast<QLabel*>(widget);
        if (!label || label->text().isEmpty() || label->textFormat() == Qt::RichText)
            continue;
        const QRect box = label->contentsRect();
        const QFontMetrics metrics(label->font());
        // heightForWidth() answers for the whole label, margins included, so it is compared with
        // the label's height; a single line needs just the font's height inside the contents.
        bool cut = label->wordWrap() ? label->heightForWidth(label->width()) > label->height()
                                     : metrics.height() > box.height();
        // A row that scrolls sideways may be wider than its frame, but not
        // taller.
        if (scroller && scroller->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff) {
            // Where the text sits inside its box depends on the alignment, and a tall box may
            // stick out while its text does not. With a box of 40 and a centred line of 16 the
            // text starts 12 below the box's top.
            const int textHeight = std::min(
                box.height(), label->wordWrap() ? label->heightForWidth(box.width()) : metrics.height());
            int top = label->mapTo(scroller->viewport(), box.topLeft()).y();
            if (label->alignment() & Qt::AlignBottom)
                top += box.height() - textHeight;
            else if (!(label->alignment() & Qt::AlignTop))
                top += (box.height() - textHeight) / 2;
            cut = cut || top < 0 || top + textHeight > scroller->viewport()->height();
        } else if (!scroller && !label->wordWrap()) {
            cut = cut || metrics.horizontalAdvance(label->text()) > box.width();
        }
        // Each arg() fills the lowest number left, so %3 takes the text's height and %4 its width,
        // printed as width×height like the box.
        if (cut)
            misfits.append(describe(label) + QStringLiteral(" cut: ") + label->text()
                + QStringLiteral(" (%1×%2, text %4×%3, in %5)")
                      .arg(box.width())
                      .arg(box.height())
                      .arg(metrics.height())
                      .arg(metrics.horizontalAdvance(label->text()))
                      .arg(QString::fromLatin1(label->parentWidget()->metaObject()->className())));
    }
    return misfits;
}
}

// The main window's pages at its smallest and its usual size, in both
// languages. CTest runs this once more at scale 2.
TEST_F(MainWindowFixture, NothingIsCutOrSpillsOver)
{
    const QLocale original;
    for (const auto language : { QLocale::Chinese, QLocale::English }) {
        QLocale::setDefault(QLocale(language));
        QTranslator ours;
        QTranslator qts;
        DesktopShell::installTranslation(ours, qts);
        // The texts are set as the page is built.
        window.reset();
        // Resetting first destroys the old window and its page before the new ones are built;
        // plain assignment would build the new window while the old one still stood.
        window = std::make_unique<WinMainWindow>();
        page = new WinMainPage(context(), window.get());
        window->setContent(page);
        window->showCentred();
        app->selfNode().setNodeName(QStringLiteral("Laptop"));
        const std::pair<const char*, std::function<void()>> pages[] = {
            { "this device", [&] { page->navController().onMineSelected(); } },
            { "clipboard", [&] { page->navController().onShareContentSelected(); } },
        };
        for (const QSize size : { QSize(600, 400), QSize(850, 600) }) {
            window->resize(size);
            for (const auto& [name, show] : pages) {
                show();
                // Switching pages and resizing post layout work, which can post more, so one pass
                // may not be enough before measuring.
                for (int i = 0; i < 5; ++i)
                    QApplication::processEvents();
                SCOPED_TRACE(QStringLiteral("%1, %2×%3, %4")
                                 .arg(QLatin1String(name))
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(QLocale::languageToString(language))
                                 .toStdString());
                const QStringList misfits = misfitsIn(window.get());
                EXPECT_TRUE(misfits.isEmpty()) << misfits.join(QLatin1Char('\n')).toStdString();
            }
        }
        // Taken out before the next round installs its own, or texts of the last language could
        // still be found.
        QCoreApplication::removeTranslator(&ours);
        QCoreApplication::removeTranslator(&qts);
    }
    QLocale::setDefault(original);
}
