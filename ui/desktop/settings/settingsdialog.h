#pragma once

#include "ui/desktop/kit/clipboardutils.h"
#include "ui/desktop/kit/desktopcontext.h"
#include "ui/desktop/kit/modallayer.h"

class QAbstractButton;
class QLabel;
class QPushButton;
class QVBoxLayout;
class UpdateViewHelper;

// "设置": this node's connection password, the version, the update check
// and the product's web pages, as rows of a panel over the window. Clicks
// beside the panel do nothing; its close icon (or Esc) closes it.
class SettingsDialog : public ModalLayer
{
    Q_OBJECT

public:
    SettingsDialog(QWidget* context, const DesktopContext& desktop, UpdateViewHelper& updates);

    static constexpr int kMaxPasswordLength = 30;

    // The password row's value: "已设置" or "无".
    QString passwordStateText() const;
    QPushButton* updateTip() const { return m_updateTip; }
    // Opens the password dialog, as a click on its row does.
    void editPassword();
    // What the password dialog does with an entry: the refusal shown, or ""
    // when the password was taken (and the peers told).
    QString applyPassword(const QString& password);

protected:
    QRect contentGeometry(QSize layerSize) const override;
    void escapePressed() override;
    void paintEvent(QPaintEvent* event) override;

private:
    QAbstractButton* addRow(
        QVBoxLayout* rows, const QString& title, const char* objectName, QWidget* trailing);
    void refreshPassword();
    void refreshUpdateTip();

    DesktopContext m_desktop;
    UpdateViewHelper& m_updates;
    ClipBoardUtils m_clipboard;
    QLabel* m_passwordState = nullptr;
    QPushButton* m_updateTip = nullptr;
};
