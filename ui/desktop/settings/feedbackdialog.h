#pragma once

#include "ui/desktop/kit/modallayer.h"

class AppHttpHelper;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
struct AppConfig;

// "用户反馈": a text (required) and an e-mail address (optional) sent to the
// vendor's service. Without a configured service the dialog says so and
// cannot submit.
class FeedBackDialog : public ModalLayer
{
    Q_OBJECT

public:
    FeedBackDialog(QWidget* context, AppHttpHelper& http, const AppConfig& config);

    QPlainTextEdit* contentField() const { return m_content; }
    QLineEdit* emailField() const { return m_email; }
    QPushButton* submitButton() const { return m_submit; }
    void submit();

    static constexpr int kContentHeight = 200;
    static constexpr int kMaxContentLines = 50;

protected:
    QRect contentGeometry(QSize layerSize) const override;
    void escapePressed() override;
    void paintEvent(QPaintEvent* event) override;

private:
    AppHttpHelper& m_http;
    QPlainTextEdit* m_content = nullptr;
    QLineEdit* m_email = nullptr;
    QPushButton* m_submit = nullptr;
};

namespace FeedBackViewHelper {
// Opens the dialog over context's window.
FeedBackDialog* showFBDialog(QWidget* context, AppHttpHelper& http, const AppConfig& config);
}
