#pragma once

#include "ui/desktop/kit/dialogbutton.h"
#include "ui/desktop/kit/modallayer.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class RoundCornerContainer;

// A white card centred over the dimmed window, 20 from its edges at most:
// a bold title, a body and a row of buttons at the right. Closing deletes
// it.
class CardDialog : public ModalLayer
{
    Q_OBJECT

public:
    CardDialog(QWidget* context, const QString& title);

protected:
    void setBody(QWidget* body);
    // Below whatever the body holds, above the buttons.
    void addBelowBody(QWidget* widget);
    DialogButton* addButton(const QString& text, DialogButton::Kind kind);
    // 0: as wide as the window allows.
    void setPreferredWidth(int width);

    QRect contentGeometry(QSize layerSize) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    RoundCornerContainer* m_card;
    QVBoxLayout* m_column;
    QHBoxLayout* m_buttons;
    int m_preferredWidth = 0;
};
