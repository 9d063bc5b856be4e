/*
 * Reads the version text from the executable's own resource block: the block is measured, copied
 * into memory, asked for its translations, then queried per language and code page pair until one
 * gives text. A failure on the way gives an empty string.
 */
#include "core/appcommonutils.h"

#include "core/baselogutils.h"

#include <QCoreApplication>

#include <windows.h>

#include <vector>

// "ProductVersion" of the running executable's version resource, trying the
// first translation's language and code page, then the user's default
// language, then code page 1252 with each.
QString AppCommonUtils::productVersion()
{
    const std::wstring path = QCoreApplication::applicationFilePath().toStdWString();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    if (size == 0) {
        BaseLogUtils::e(QString(), QStringLiteral("no version resource"));
        return {};
    }
    std::vector<char> data(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data()))
        return {};
    struct Translation
    {
        WORD language;
        WORD codePage;
    };
    Translation* translations = nullptr;
    UINT length = 0;
    // VerQueryValueW hands back pointers into data, so translations and value are valid only while
    // that buffer lives. A length below one entry would make translations[0] read past the end.
    if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &length)
        || length < sizeof(Translation))
        return {};
    const WORD userLanguage = GetUserDefaultLangID();
    const Translation tries[] = { { translations[0].language, translations[0].codePage },
                                  { userLanguage, translations[0].codePage },
                                  { translations[0].language, 1252 },
                                  { userLanguage, 1252 } };
    for (const Translation& t : tries) {
        // Both numbers become four zero-padded hex digits: language 0x0409 with code page 1252
        // (0x04e4) asks for the block named 040904e4.
        const QString query = QStringLiteral("\\StringFileInfo\\%1%2\\ProductVersion")
                                  .arg(t.language, 4, 16, QLatin1Char('0'))
                                  .arg(t.codePage, 4, 16, QLatin1Char('0'));
        wchar_t* value = nullptr;
        UINT valueLength = 0;
        if (VerQueryValueW(data.data(), reinterpret_cast<LPCWSTR>(query.utf16()), reinterpret_cast<void**>(&value),
                           &valueLength)
            && valueLength > 0) {
            const QString text = QString::fromWCharArray(value);
            if (!text.isEmpty())
                return text;
        }
    }
    return {};
}
