/*
 * Writes a folder listing directly as JSON text. The constructor escapes the part of the uri that
 * the entries share, add() appends an entry to the buffer for folders or the one for the rest, and
 * finish() joins both in brackets and empties them. The keys must stay those of FileItem::toJson,
 * since FileItem::fromJson reads them.
 */
#include "files/fileitemjsonwriter.h"

#include <charconv>

namespace {
void appendNumber(QByteArray& out, qint64 value)
{
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room. to_chars writes no end mark, hence the length taken from result.ptr.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr - buffer);
}
}

FileItemJsonWriter::FileItemJsonWriter(const QString& folderUri)
{
    // The uri's prefix stays the same for every entry: escaped once, without
    // its closing quote.
    const QByteArray uri = folderUri.toUtf8();
    m_uriPrefix.append('"');
    appendEscaped(m_uriPrefix, std::string_view(uri.constData(), size_t(uri.size())));
    if (!folderUri.endsWith(QLatin1Char('/')))
        m_uriPrefix.append('/');
}

void FileItemJsonWriter::add(const FolderEntry& entry)
{
    QByteArray& out = entry.isDir ? m_dirs : m_files;
    // The comma goes in front of each entry but the buffer's first, so neither buffer begins or
    // ends with one.
    out.append(out.isEmpty() ? "{\"isDir\":" : ",{\"isDir\":");
    out.append(entry.isDir ? "true" : "false");
    out.append(",\"fileSize\":");
    appendNumber(out, entry.size);
    out.append(",\"uri\":");
    out.append(m_uriPrefix);
    // Continues the string that m_uriPrefix left open; the quote after it closes it.
    appendEscaped(out, entry.name);
    out.append('"');
    out.append(",\"modifyTimeMs\":");
    appendNumber(out, entry.mtimeMs);
    out.append('}');
}

QByteArray FileItemJsonWriter::finish(QByteArrayView before, QByteArrayView after)
{
    QByteArray out;
    // The 3 stands for the two brackets and the comma between the groups.
    out.reserve(before.size() + m_dirs.size() + m_files.size() + 3 + after.size());
    out.append(before);
    out.append('[');
    out.append(m_dirs);
    // With one group empty, a comma here would make the array invalid.
    if (!m_dirs.isEmpty() && !m_files.isEmpty())
        out.append(',');
    out.append(m_files);
    out.append(']');
    out.append(after);
    m_dirs.clear();
    m_files.clear();
    return out;
}

void FileItemJsonWriter::appendString(QByteArray& out, std::string_view utf8)
{
    out.append('"');
    appendEscaped(out, utf8);
    out.append('"');
}

// Copies runs of plain bytes in one go and stops only at a byte that needs escaping; `plain` marks
// where the current run began.
void FileItemJsonWriter::appendEscaped(QByteArray& out, std::string_view utf8)
{
    static const char hex[] = "0123456789abcdef";
    size_t plain = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        // Unsigned, so that UTF-8 bytes from 0x80 up are not negative and taken for control
        // characters.
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(utf8.data() + plain, qsizetype(i - plain));
        plain = i + 1;
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        default:
            out.append("\\u00");
            out.append(hex[c >> 4]);
            out.append(hex[c & 0xF]);
        }
    }
    // The run behind the last escaped byte, or the whole text when nothing was escaped.
    out.append(utf8.data() + plain, qsizetype(utf8.size() - plain));
}
