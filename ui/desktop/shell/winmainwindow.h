#pragma once

#include <QWidget>

// The program's top-level window: borderless (the page draws its own title
// bar), resizable at its edges through the window manager. Closing it only
// hides it while a tray icon can bring it back, and minimises it where
// there is none, so the window is never lost.
class WinMainWindow : public QWidget
{
    Q_OBJECT

public:
    explicit WinMainWindow(QWidget* parent = nullptr);
    void setContent(QWidget* content);
    void setHidesOnClose(bool hides) { m_hidesOnClose = hides; }
    bool hidesOnClose() const { return m_hidesOnClose; }
    // Sizes, centres on the primary screen's work area and shows the window,
    // or only minimises it there.
    void showCentred(bool minimized = false);
    // Sizes and centres the window without showing it.
    void placeCentred();
    // Shown, restored, raised and focused.
    void bringToFront();

Q_SIGNALS:
    // Closing hid the window; the program runs on in the tray.
    void closedToTray();

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Qt::Edges edgesAt(const QPoint& windowPos) const;
    void setEdgeCursor(Qt::Edges edges);
    void updateBorder();

    bool m_hidesOnClose = true;
    bool m_painted = false;
    bool m_edgeCursor = false;
};
