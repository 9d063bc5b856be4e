/*
 * System clipboard on QClipboard, keeping no state here; it needs a QGuiApplication.
 */
#pragma once

#include "platform/systemclipboard.h"

class QtSystemClipboard : public SystemClipboard
{
public:
    QString text() const override;
    void setText(const QString& text) override;
    QList<QUrl> fileUrls() const override;
    void setFileUrls(const QList<QUrl>& urls) override;
};
