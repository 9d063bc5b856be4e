/*
 * Passes the entries of one folder from BeneathRoot::list() to the caller's sink, leaving out
 * names that are not valid UTF-8 and part files of downloads. The sink runs inside the listing,
 * once for each entry kept. The name check decodes the bytes itself and allocates nothing.
 */
#include "files/folderscanner.h"

#include "core/beneathroot.h"
#include "files/verifieddownload.h"

bool FolderScanner::scan(const BeneathRoot& root, const QStringList& parts, const Sink& sink)
{
    return root.list(parts, [&](const BeneathRoot::Entry& entry) {
        if (!isValidUtf8(entry.name))
            return;
        // A download in progress is not a file to offer yet.
        if (!entry.isDir && VerifiedDownload::isPartName(entry.name))
            return;
        // The name goes on as a view, so a sink that keeps it after returning has to copy it.
        sink(FolderEntry {
            entry.name, entry.isDir, entry.isDir ? 0 : entry.size, entry.isDir ? 0 : entry.mtimeMs });
    });
}

bool FolderScanner::isValidUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        // The smallest value that needs this many bytes. The pair C0 80 decodes to 0, which is
        // below 0x80, and is refused as overlong.
        unsigned min = 0;
        unsigned code = 0;
        if ((c & 0xE0) == 0xC0) {
            length = 2, min = 0x80, code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3, min = 0x800, code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4, min = 0x10000, code = c & 0x07;
        } else {
            return false;
        }
        // Has to come before the continuation bytes are read: a text cut off inside a sequence
        // would otherwise be read past its end.
        if (end - p < length)
            return false;
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        // Overlong forms, UTF-16 surrogates and values past Unicode.
        if (code < min || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        p += length;
    }
    return true;
}
