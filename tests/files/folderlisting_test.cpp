/*
 * Checks folder listings against real folders, together with the UTF-8 check and the string
 * escaping they depend on. A listing can be had as a list of items or as ready JSON text, and the
 * shared fixture asks for both and demands that they agree in content and order. The tests then
 * look at what must be listed, what must be left out, and that folders come before files. The last
 * two tests call the scanner and the writer directly with bytes that are awkward to put in file
 * names.
 */
#include "files/fileitemjsonwriter.h"
#include "files/folderscanner.h"
#include "tests/files/filestestenv.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace {
struct ListingTest : ::testing::Test
{
    FilesTestEnv env;
    // The members are initialized in the order declared, and this one and the next use env, so env
    // has to stay first.
    QString sd = env.space(QStringLiteral("space"));
    QString folder = env.dir.path() + QStringLiteral("/space/");

    // Both listings of a folder: the item list and the JSON text, which must
    // parse and decode to the same items in the same order.
    QList<FileItem> listBoth(const QString& uriText)
    {
        const auto items = runTask(env.fileMgr.getFileList(FileUri(uriText)));
        const auto json = runTask(env.fileMgr.listFolderJson(FileUri(uriText)));
        EXPECT_TRUE(items.isSuccess() && json.isSuccess());
        // The expectation above only records a failure, so this return keeps the data of a failed
        // answer from being used.
        if (!items.isSuccess() || !json.isSuccess())
            return {};
        const auto parsed = nlohmann::ordered_json::parse(json.data()->toStdString());
        EXPECT_TRUE(parsed.is_array());
        QList<FileItem> decoded;
        for (const auto& element : parsed) {
            const auto item = FileItem::fromJson(element);
            EXPECT_TRUE(item.has_value()) << element.dump();
            if (item)
                decoded.append(*item);
            // Exactly the record's own JSON, keys in order.
            EXPECT_EQ(element.dump(), item ? item->toJson().dump() : std::string());
        }
        // List equality also compares positions, so both forms must walk the folder in the same
        // order.
        EXPECT_EQ(decoded, *items.data());
        return decoded;
    }
};

QStringList uris(const QList<FileItem>& items)
{
    QStringList out;
    for (const FileItem& item : items)
        out.append(item.uri.uri());
    return out;
}

void createRaw(const QByteArray& path)
{
    // The path goes to the system as raw bytes, because a QString could not carry names that are
    // not valid UTF-8.
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    // This leaves only the helper. The calling test goes on with the failure recorded.
    ASSERT_GE(fd, 0) << path.toStdString();
    ::close(fd);
}
}

TEST_F(ListingTest, SpecialNamesAreEscapedAndRoundTrip)
{
    const QStringList names {
        QStringLiteral("quo\"te"),
        QStringLiteral("back\\slash"),
        QStringLiteral("new\nline"),
        QStringLiteral("tab\tcr\r"),
        QStringLiteral("ctl\x01\x1f\x7f"),
        QStringLiteral("emoji 😀"),
        QStringLiteral("中文.txt"),
        QStringLiteral("sep\u2028"),
        QStringLiteral("<b>&amp;'"),
    };
    // Each file holds its own name as content, so its expected size can be worked out from its uri
    // further down.
    for (const QString& name : names)
        writeFile(folder + name, name.toUtf8());
    QDir().mkpath(folder + QStringLiteral("dir \"q\""));
    // Not UTF-8: cannot be written in a uri that leads back to it.
    const QByteArray raw[] = { QByteArray("bad\xff\xfe name"), QByteArray("overlong\xc0\xaf"),
        QByteArray("surrogate\xed\xa0\x80") };
    for (const QByteArray& name : raw)
        createRaw(QFile::encodeName(folder) + name);

    // Both spellings of the root must list the same uris, each with the slash after the colon.
    for (const QString& root : { sd + QLatin1Char(':'), sd + QStringLiteral(":/") }) {
        const QList<FileItem> items = listBoth(root);
        // One folder plus the readable names. The three raw names are on disk but must be missing
        // from the listing.
        ASSERT_EQ(items.size(), names.size() + 1);
        EXPECT_EQ(items[0].uri.uri(), sd + QStringLiteral(":/dir \"q\""));
        EXPECT_TRUE(items[0].isDir);
        QStringList listed = uris(items.mid(1));
        QStringList expected;
        for (const QString& name : names)
            expected.append(sd + QStringLiteral(":/") + name);
        // The order among files is left open here, so both sides are sorted before they are
        // compared. Only the folder's place at the front is fixed.
        listed.sort();
        expected.sort();
        EXPECT_EQ(listed, expected);
        // Skipping the id and the two characters ":/" leaves the name, whose UTF-8 length is the
        // size written above. Counting QString characters instead would be wrong for the emoji and
        // the Chinese name.
        for (const FileItem& item : items.mid(1))
            EXPECT_EQ(item.fileSize, item.uri.uri().mid(sd.size() + 2).toUtf8().size());
    }
    // Qt cannot name these to remove them with the temporary folder.
    for (const QByteArray& name : raw)
        ::unlink((QFile::encodeName(folder) + name).constData());
}

TEST_F(ListingTest, UriWithSpecialCharactersIsEscapedToo)
{
    // Here the special characters are in the listed folder's own uri, which becomes the prefix of
    // every entry and so needs escaping as well.
    const QString sub = QStringLiteral("we\"ird\\dir\n");
    writeFile(folder + sub + QStringLiteral("/x"), "1");
    const QList<FileItem> items = listBoth(sd + QStringLiteral(":/") + sub);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].uri.uri(), sd + QStringLiteral(":/") + sub + QStringLiteral("/x"));
}

TEST_F(ListingTest, EmptyFolderAndOnlyFoldersOrOnlyFiles)
{
    QDir().mkpath(folder + QStringLiteral("empty"));
    QDir().mkpath(folder + QStringLiteral("dirs/a"));
    QDir().mkpath(folder + QStringLiteral("dirs/b"));
    // Writing a file creates its parent folder, so "files" needs no mkpath of its own.
    writeFile(folder + QStringLiteral("files/a"), "");
    writeFile(folder + QStringLiteral("files/b"), "");
    EXPECT_EQ(*runTask(env.fileMgr.listFolderJson(FileUri(sd + QStringLiteral(":/empty")))).data(),
        QByteArray("[]"));
    EXPECT_EQ(listBoth(sd + QStringLiteral(":/dirs")).size(), 2);
    EXPECT_EQ(listBoth(sd + QStringLiteral(":/files")).size(), 2);
}

TEST_F(ListingTest, TenThousandEntries)
{
    constexpr int kDirs = 1000;
    constexpr int kFiles = 9000;
    for (int i = 0; i < kDirs; ++i)
        ASSERT_TRUE(QDir().mkdir(folder + QStringLiteral("d%1").arg(i)));
    // Sizes run from 0 to 6 bytes and follow from the number in the name: f10 holds 3 bytes.
    for (int i = 0; i < kFiles; ++i)
        writeFile(folder + QStringLiteral("f%1").arg(i), QByteArray(i % 7, 'x'));

    const QList<FileItem> items = listBoth(sd + QLatin1Char(':'));
    ASSERT_EQ(items.size(), kDirs + kFiles);
    QSet<QString> seen;
    for (int i = 0; i < items.size(); ++i) {
        const QString name = items[i].uri.getFilename();
        seen.insert(name);
        // Folders fill the first 1000 places, whatever the order within each group.
        EXPECT_EQ(items[i].isDir, i < kDirs) << i;
        if (!items[i].isDir) {
            EXPECT_EQ(items[i].fileSize, name.mid(1).toInt() % 7) << name.toStdString();
        }
    }
    // A set drops repeats, so a full count shows that no entry was listed twice in place of
    // another.
    EXPECT_EQ(seen.size(), kDirs + kFiles);
}

TEST(FolderScanner, Utf8Validation)
{
    // The refused rows cover a byte that never occurs in UTF-8, overlong forms of two and three
    // bytes, a surrogate, a code point above U+10FFFF, a sequence cut short, and a continuation
    // byte with no start.
    const std::pair<std::string_view, bool> cases[] = {
        { "plain", true },
        { "\xe4\xb8\xad", true },
        { "\xf0\x9f\x98\x80", true },
        { "\xff", false },
        { "\xc0\xaf", false },
        { "\xe0\x80\xaf", false },
        { "\xed\xa0\x80", false },
        { "\xf4\x90\x80\x80", false },
        { "\xe4\xb8", false },
        { "\x80", false },
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(FolderScanner::isValidUtf8(text), valid) << testing::PrintToString(std::string(text));
}

TEST(FileItemJsonWriter, EscapesEveryControlCharacter)
{
    std::string all;
    // Starts at 1, so the zero character is not covered.
    for (int c = 1; c < 0x20; ++c)
        all.push_back(char(c));
    all += "\"\\/ok";
    QByteArray out;
    FileItemJsonWriter::appendString(out, all);
    // The output parses as a JSON text by itself, so the writer adds the surrounding quotes too.
    EXPECT_EQ(nlohmann::json::parse(out.toStdString()).get<std::string>(), all);
    EXPECT_TRUE(out.contains("\\u0001"));
    EXPECT_TRUE(out.contains("\\n"));
}
