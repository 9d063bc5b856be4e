#pragma once

#include <QWidget>

#include <optional>

class QLabel;
class QToolButton;

// The window's own title bar in theme blue: drag to move, double click to
// maximise or restore, the program's buttons and the caption buttons. The
// system's title bar is hidden, so minimise, maximise and close are ours on
// every system.
class WindowCaptionWidget : public QWidget
{
    Q_OBJECT

public:
    explicit WindowCaptionWidget(QWidget* parent = nullptr);
    // Room for a view beside the buttons, such as the update tip.
    void addTrailingWidget(QWidget* widget);
    // The transfer-list button, first of the program's buttons.
    void setTransferListButton(QWidget* button);

Q_SIGNALS:
    void feedbackRequested();
    void productPageRequested();
    void settingsRequested();
    // The close button: the owner decides (hide to the tray, or minimise).
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QToolButton* addButton(const QString& icon, const QString& text, const char* objectName);
    void toggleMaximized();
    // The maximise button follows the window: restore while maximised.
    void updateMaximizeButton();

    QToolButton* m_maximize = nullptr;
    QWidget* m_watchedWindow = nullptr;
    class QHBoxLayout* m_layout = nullptr;
    int m_transferIndex = 0;
    int m_trailingIndex = 0;
    // Where the left button went down, until it moves far enough to drag.
    std::optional<QPoint> m_pressedAt;
};
