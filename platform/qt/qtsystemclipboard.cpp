/*
 * Reads and writes text and file lists on the application's clipboard. Files go out in two forms,
 * the URL list and GNOME's own, but are read back from the URL list only.
 */
#include "platform/qt/qtsystemclipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

QString QtSystemClipboard::text() const
{
    return QGuiApplication::clipboard()->text();
}

void QtSystemClipboard::setText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

QList<QUrl> QtSystemClipboard::fileUrls() const
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QList<QUrl> files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        // Copied web links arrive as URLs too.
        if (url.isLocalFile())
            files.append(url);
    }
    return files;
}

void QtSystemClipboard::setFileUrls(const QList<QUrl>& urls)
{
    auto* data = new QMimeData;
    data->setUrls(urls);
    // GNOME's file managers paste only what they find in this form.
    QByteArray gnome = "copy";
    // Two files give three lines: copy, then one encoded URL each.
    for (const QUrl& url : urls)
        gnome += '\n' + url.toEncoded();
    data->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
    // The clipboard takes ownership of data.
    QGuiApplication::clipboard()->setMimeData(data);
}
