// The anchor of the start-up figure: the least a Qt Widgets program does to
// put a window of the product's size on the screen. It says so on stderr at
// its first paint, in the words the product uses.
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {
class EmptyWindow : public QWidget
{
protected:
    void paintEvent(QPaintEvent* event) override
    {
        QWidget::paintEvent(event);
        if (!m_painted) {
            m_painted = true;
            // Once this paint has reached the screen, as the product does.
            QTimer::singleShot(0, this, [] {
                std::fputs("main window painted\n", stderr);
                std::fflush(stderr);
            });
        }
    }

private:
    bool m_painted = false;
};
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    EmptyWindow window;
    window.resize(850, 600);
    window.show();
    return app.exec();
}
