/*
 * Looks for gaps in Qt translation files by streaming through the XML once and pairing each
 * translation with the source text read before it. One test demands that the shipped English file
 * has none; the other runs the same check over a file with known gaps, which shows that an empty
 * result means something.
 */
#include <QFile>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {
// Every text of a translation file that a user would see untranslated: an
// unfinished message, or a translation (or plural form) that is empty or
// only white space. Each as "source: why".
QStringList gapsIn(const QString& path)
{
    QFile file(path);
    // An unreadable file counts as a gap, so a wrong path fails the test instead of passing as
    // complete.
    if (!file.open(QIODevice::ReadOnly))
        return { path + QStringLiteral(": cannot be read") };
    QStringList gaps;
    QXmlStreamReader xml(&file);
    QString source;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
            continue;
        }
        if (xml.name() != QLatin1String("translation"))
            continue;
        if (xml.attributes().value(QLatin1String("type")) == QLatin1String("unfinished"))
            gaps.append(source + QStringLiteral(": unfinished"));
        // The text itself, or each plural form.
        QString direct;
        QStringList forms;
        // readElementText() leaves the reader on the end of the plural form, so the loop carries
        // on to the end of the translation itself.
        while (!xml.atEnd() && !(xml.isEndElement() && xml.name() == QLatin1String("translation"))) {
            xml.readNext();
            if (xml.isCharacters())
                direct += xml.text();
            else if (xml.isStartElement() && xml.name() == QLatin1String("numerusform"))
                forms.append(xml.readElementText());
        }
        // With plural forms, the direct text is just the white space between them, so it is judged
        // only when there are no forms.
        if (forms.isEmpty() && direct.trimmed().isEmpty())
            gaps.append(source + QStringLiteral(": empty"));
        for (const QString& form : std::as_const(forms)) {
            if (form.trimmed().isEmpty())
                gaps.append(source + QStringLiteral(": empty plural form"));
        }
    }
    // Malformed XML also ends the loop, so without this a file that breaks off early would look
    // complete.
    if (xml.hasError())
        gaps.append(path + QStringLiteral(": ") + xml.errorString());
    return gaps;
}
}

TEST(Translations, ShippedEnglishHasNoGaps)
{
    EXPECT_EQ(gapsIn(QStringLiteral(WHARFLINE_SOURCE_DIR "/ui/desktop/translations/wharfline_en.ts")),
        QStringList());
}

TEST(Translations, CheckFindsEmptyBlankAndUnfinishedTexts)
{
    // One message can give two gaps: "新的" is both unfinished and empty.
    EXPECT_EQ(gapsIn(QStringLiteral(WHARFLINE_SOURCE_DIR "/tests/ui/desktop/gaps_en.ts")),
        (QStringList { QStringLiteral("个文件: empty"), QStringLiteral("新的: unfinished"),
            QStringLiteral("新的: empty"), QStringLiteral("%n 个: empty plural form") }));
}
