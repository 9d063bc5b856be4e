#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// The system clipboard: plain text and lists of files.
class SystemClipboard
{
public:
    virtual ~SystemClipboard() = default;
    // "" when the clipboard holds no text.
    virtual QString text() const = 0;
    virtual void setText(const QString& text) = 0;
    // Local files put there by a file manager ("text/uri-list").
    virtual QList<QUrl> fileUrls() const = 0;
    virtual void setFileUrls(const QList<QUrl>& urls) = 0;
};
