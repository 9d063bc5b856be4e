#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// The extension sets that choose icons and thumbnails.
class FileTypeUtils
{
public:
    // From the last "." (included), lower-cased; "" without a dot.
    static QString getExtension(const QString& name);
    // Every name's extension is in the set; true for no names.
    static bool isXxxType(const QStringList& names, const QSet<QString>& set);
    static bool isImg(const QStringList& names) { return isXxxType(names, imageSet()); }
    static bool isVideo(const QStringList& names) { return isXxxType(names, videoSet()); }

    static const QSet<QString>& imageSet();
    static const QSet<QString>& videoSet();
    static const QSet<QString>& audioSet();
    static const QSet<QString>& archiveSet();
    static const QSet<QString>& wordSet();
    static const QSet<QString>& sheetSet();
    static const QSet<QString>& slidesSet();
    // Spelt ".cvs", as peers have always had it.
    static const QSet<QString>& csvSet();
    static const QSet<QString>& pdfSet();
    static const QSet<QString>& textSet();
};
