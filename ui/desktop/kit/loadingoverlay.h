#pragma once

#include "ui/desktop/kit/modallayer.h"

#include <QTimer>

// The window's loading indicator: a fading-circle spinner in a dark box.
// While shown it takes all pointer and keyboard input; a click does not
// dismiss it. Shown twice and dismissed once, it is hidden.
class LoadingOverlay : public ModalLayer
{
    Q_OBJECT

public:
    // The overlay of context's window, created on first use.
    static LoadingOverlay* of(QWidget* context);

    void show();
    void dismiss();
    // For tasks: shown from the first cover() until as many uncover()
    // calls, so that the overlay stays while any task it covers runs.
    void cover();
    void uncover();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    explicit LoadingOverlay(QWidget* context);

    static constexpr int kDots = 12;
    QTimer m_spin;
    int m_phase = 0;
    int m_covered = 0;
};
