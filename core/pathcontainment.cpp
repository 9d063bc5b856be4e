/*
 * Decides whether a relative path stays inside a folder. splitRelative() first judges the text
 * piece by piece; resolveInside() then joins the pieces to the folder, resolves the links found on
 * disk and has isWithin() compare the result with the folder's real path. Both steps are needed,
 * since harmless text can still lead out through a link. kRules sets which names splitRelative()
 * refuses and whether case counts in the comparison.
 */
#include "core/pathcontainment.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {
const PathContainment::Rules kRules = PathContainment::systemRules();

bool isDotsAndSpaces(QStringView piece)
{
    // all_of is true for an empty range, so without the first test the empty piece after a
    // trailing slash would be refused.
    return !piece.isEmpty() && std::all_of(piece.begin(), piece.end(), [](QChar c) {
        return c == QLatin1Char('.') || c == QLatin1Char(' ');
    });
}

bool startsWithDrive(QStringView piece)
{
    return piece.size() >= 2 && piece[1] == QLatin1Char(':') && piece[0].unicode() < 128
        && piece[0].isLetter();
}

bool isDeviceName(QStringView piece)
{
    static const QRegularExpression device(
        QStringLiteral("^(CON|PRN|AUX|NUL|CONIN\\$|CONOUT\\$|(COM|LPT)[0-9¹²³])$"),
        QRegularExpression::CaseInsensitiveOption);
    // Windows ignores an extension and the spaces before it: "nul .txt" is cut to "nul " and then
    // to "nul", which matches.
    QStringView stem
        = piece.left(piece.indexOf(QLatin1Char('.')) < 0 ? piece.size() : piece.indexOf(QLatin1Char('.')));
    while (stem.endsWith(QLatin1Char(' ')))
        stem.chop(1);
    return device.match(stem).hasMatch();
}

// What Windows would read differently from what it says.
bool isWindowsSpecial(QStringView piece)
{
    return piece.contains(QLatin1Char(':')) || isDeviceName(piece) || piece.endsWith(QLatin1Char('.'))
        || piece.endsWith(QLatin1Char(' '));
}

bool isDotOrDotDot(QStringView piece)
{
    return piece == QLatin1String(".") || piece == QLatin1String("..");
}

bool isRefusedPiece(QStringView piece)
{
    if (isDotOrDotDot(piece))
        return true;
    return kRules.windowsNames
        && (isDotsAndSpaces(piece) || startsWithDrive(piece) || isWindowsSpecial(piece));
}
}

std::optional<QStringList> PathContainment::splitRelative(const QString& pathPart)
{
    // System calls end a path at a zero character, so what was checked and what was opened could
    // differ.
    if (pathPart.contains(QChar(0)))
        return std::nullopt;
    QStringView rest(pathPart);
    // One leading slash is dropped, so "/a/b" gives a and b; "//a" still starts with a slash
    // afterwards and is refused.
    if (rest.startsWith(QLatin1Char('/')))
        rest = rest.mid(1);
    if (rest.startsWith(QLatin1Char('/')) || (kRules.windowsNames && rest.startsWith(QLatin1Char('\\'))))
        return std::nullopt;
    static const QRegularExpression anySeparator(QStringLiteral("[/\\\\]"));
    const QList<QStringView> pieces
        = kRules.windowsNames ? rest.split(anySeparator) : rest.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const bool trailing = i == pieces.size() - 1;
        // An empty piece is accepted at the end alone: "a/b/" gives a and b, while "a//b" is
        // refused. An empty path gives an empty list, which stands for the folder itself.
        if ((pieces[i].isEmpty() && !trailing && !rest.isEmpty()) || isRefusedPiece(pieces[i]))
            return std::nullopt;
    }
    QStringList parts;
    for (QStringView piece : pieces) {
        if (!piece.isEmpty())
            parts.append(piece.toString());
    }
    return parts;
}

bool PathContainment::isSafeName(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QChar(0)))
        return false;
    // Device names are refused here under any rules: with windowsNames off, "aux.txt" passes as a
    // piece of a path but not as a name.
    return !isRefusedPiece(name) && !isDeviceName(name);
}

QString PathContainment::realFolder(const QString& folder)
{
    const QFileInfo info(folder);
    return info.isDir() ? info.canonicalFilePath() : QString();
}

std::optional<QString> PathContainment::resolveInside(const QString& folder, const QString& pathPart)
{
    const std::optional<QStringList> parts = splitRelative(pathPart);
    if (!parts)
        return std::nullopt;
    const QString realRoot = realFolder(folder);
    if (realRoot.isEmpty())
        return std::nullopt;
    const QString joined = QDir::cleanPath(folder + QLatin1Char('/') + parts->join(QLatin1Char('/')));
    const std::optional<QString> real = realPathAllowingMissing(joined);
    if (!real || !isWithin(realRoot, *real))
        return std::nullopt;
    // The joined path is returned rather than the real one, so links within the folder stay in it
    // as written.
    return joined;
}

// Climbs to the nearest ancestor that exists, resolves it and puts the missing names back. For
// /r/a/b, where /r is a link to /s and holds no a, the result is /s/a/b.
std::optional<QString> PathContainment::realPathAllowingMissing(const QString& path)
{
    QString existing = QDir::cleanPath(path);
    QStringList missing;
    for (;;) {
        const QFileInfo info(existing);
        if (info.exists()) {
            const QString real = info.canonicalFilePath();
            if (real.isEmpty())
                return std::nullopt;
            missing.prepend(real);
            return QDir::cleanPath(missing.join(QLatin1Char('/')));
        }
        // exists() follows links, so a link that reaches this point is broken. Taking it for a
        // missing name would hide that it leads elsewhere.
        if (info.isSymLink())
            return std::nullopt;
        const QString parent = info.path();
        // At the root the parent is the path itself; stopping here keeps the loop from running
        // forever.
        if (parent == existing || info.fileName().isEmpty())
            return std::nullopt;
        missing.prepend(info.fileName());
        existing = parent;
    }
}

bool PathContainment::isWithin(const QString& realRoot, const QString& realPath)
{
    if (realPath.compare(realRoot, kRules.caseSensitivity) == 0)
        return true;
    // The slash keeps /data2 from counting as inside /data; a root such as "/" already ends in one
    // and gets no second.
    const QString prefix = realRoot.endsWith(QLatin1Char('/')) ? realRoot : realRoot + QLatin1Char('/');
    return realPath.startsWith(prefix, kRules.caseSensitivity);
}
