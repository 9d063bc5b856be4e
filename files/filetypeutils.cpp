/*
 * Sorts file names into kinds by comparing their lower-cased extension with fixed sets. Only the
 * name counts; no file is opened.
 */
#include "files/filetypeutils.h"

QString FileTypeUtils::getExtension(const QString& name)
{
    // "Photo.JPG" gives ".jpg" and "a.b.txt" gives ".txt"; a name that ends in a dot gives just
    // ".".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

bool FileTypeUtils::isXxxType(const QStringList& names, const QSet<QString>& set)
{
    return std::all_of(
        names.begin(), names.end(), [&](const QString& name) { return set.contains(getExtension(name)); });
}

// Defines one accessor whose set is built on the first call and then shared, so callers may hold
// the returned reference. Entries need the leading dot and lower case, as getExtension delivers
// them; an entry such as "JPG" would never match.
#define WHARFLINE_EXTENSION_SET(function, ...)                                                               \
    const QSet<QString>& FileTypeUtils::function()                                                           \
    {                                                                                                        \
        static const QSet<QString> set { __VA_ARGS__ };                                                      \
        return set;                                                                                          \
    }

WHARFLINE_EXTENSION_SET(imageSet, ".jpg", ".jpeg", ".png", ".gif", ".webp")
WHARFLINE_EXTENSION_SET(videoSet, ".mp4", ".mkv", ".mov", ".avi", ".ts", ".flv")
WHARFLINE_EXTENSION_SET(audioSet, ".mp3", ".aac", ".flac", ".wav")
WHARFLINE_EXTENSION_SET(archiveSet, ".zip", ".tar", ".gzip", ".7z", ".rar")
WHARFLINE_EXTENSION_SET(wordSet, ".docx", ".doc")
WHARFLINE_EXTENSION_SET(sheetSet, ".xls", ".xlsx")
WHARFLINE_EXTENSION_SET(slidesSet, ".ppt", ".pptx")
// ".cvs" as it always was here, and ".csv", which real files are called.
WHARFLINE_EXTENSION_SET(csvSet, ".cvs", ".csv")
WHARFLINE_EXTENSION_SET(pdfSet, ".pdf")
WHARFLINE_EXTENSION_SET(textSet, ".txt")
