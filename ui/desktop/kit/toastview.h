#pragma once

#include "ui/desktop/kit/windowlayer.h"

#include <QTimer>

// The window's one toast: a short text over everything, which a pointer
// passes through. A new text replaces the one shown.
class ToastView : public WindowLayer
{
    Q_OBJECT

public:
    enum Kind {
        // Dark translucent box in the middle of the window.
        Centre,
        // Blue bar floating at the bottom.
        SnackBar,
    };

    // The toast of context's window, created on first use.
    static ToastView* of(QWidget* context);

    void showText(const QString& text, Kind kind, int durationMs);
    // "" when no toast is visible.
    QString currentText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    explicit ToastView(QWidget* context);
    QRect boxRect(const QRect& textRect) const;

    QString m_text;
    Kind m_kind = Centre;
    QTimer m_expiry;
};
