/*
 * Checks the text rules of storage uris and the JSON forms of the records that carry them. The uri
 * tests split, join and map plain text and read no file. The record tests feed JSON in, then
 * compare the exact text coming out, so key order counts as well as content. Records with a
 * missing or mistyped field must decode to nothing.
 */
#include "files/fileitem.h"
#include "files/fileuri.h"
#include "files/savediritem.h"

#include <gtest/gtest.h>

namespace {
struct UriCase
{
    const char* uri;
    bool valid;
    const char* diskId;
    bool root;
    const char* parent;
    const char* filename;
};

// The disk id is the text before the first colon, and later colons belong to the path: "sd:/x:y/z"
// has the parent "sd:/x:y". A root is its own parent and keeps its spelling, with or without the
// slash. For "sd:/a\b" the name starts after the backslash, while the parent is cut at the slash,
// giving "b" and "sd:".
const UriCase kUris[] = {
    { "sd:", true, "sd", true, "sd:", "" },
    { "sd:/", true, "sd", true, "sd:/", "" },
    { "sd:/a", true, "sd", false, "sd:", "a" },
    { "sd:/a/b.txt", true, "sd", false, "sd:/a", "b.txt" },
    { "sd:a", true, "sd", false, "sd:", "a" },
    { "sd:/a\\b", true, "sd", false, "sd:", "b" },
    { "sd:/x:y/z", true, "sd", false, "sd:/x:y", "z" },
    { "sd:/a/C:", true, "sd", false, "sd:/a", "C:" },
    { "abc:", true, "abc", true, "abc:", "" },
    { ":abc", false, "", false, "", "abc" },
    { "abc", false, "", false, "", "" },
    { "", false, "", false, "", "" },
};
}

TEST(FileUri, TextOperations)
{
    for (const UriCase& c : kUris) {
        SCOPED_TRACE(c.uri);
        const FileUri uri { QString::fromUtf8(c.uri) };
        EXPECT_EQ(uri.isValid(), c.valid);
        EXPECT_EQ(uri.getDiskId(), QString::fromUtf8(c.diskId));
        EXPECT_EQ(uri.isRootDir(), c.root);
        if (c.valid) {
            EXPECT_EQ(uri.getParent().uri(), QString::fromUtf8(c.parent));
            EXPECT_EQ(uri.getFilename(), QString::fromUtf8(c.filename));
        }
    }
    // A child is joined with exactly one slash, whether or not the parent already ends in one.
    EXPECT_EQ(FileUri(QStringLiteral("sd:")).child(QStringLiteral("a")).uri(), QStringLiteral("sd:/a"));
    EXPECT_EQ(FileUri(QStringLiteral("sd:/")).child(QStringLiteral("a")).uri(), QStringLiteral("sd:/a"));
    EXPECT_EQ(FileUri(QStringLiteral("sd:/x")).child(QStringLiteral("a")).uri(), QStringLiteral("sd:/x/a"));
}

TEST(FileUri, FromPathUsesTheFirstSpaceWhoseFolderOccurs)
{
    // The second folder is written with backslashes, one of them doubled, yet must match
    // "/srv/photos". What follows the folder's text goes behind the colon unchanged: the first
    // folder ends in a slash, so its uri has none, while the second leaves "/x/y.jpg".
    const QList<SaveDirItem> spaces {
        { QStringLiteral("/data/file/"), QStringLiteral("d"), QStringLiteral("sddefault"), true },
        { QStringLiteral("\\srv\\\\photos"), QStringLiteral("p"), QStringLiteral("1_0"), false },
    };
    EXPECT_EQ(FileUri::fromPath(QStringLiteral("/data/file/a.txt"), spaces)->uri(),
        QStringLiteral("sddefault:a.txt"));
    EXPECT_EQ(FileUri::fromPath(QStringLiteral("/srv/photos/x/y.jpg"), spaces)->uri(),
        QStringLiteral("1_0:/x/y.jpg"));
    EXPECT_FALSE(FileUri::fromPath(QStringLiteral("/elsewhere/a"), spaces).has_value());
}

TEST(FileItem, JsonKeepsKeyOrderAndRefusesMistypedRecords)
{
    const FileItem item { FileUri(QStringLiteral("sd:/a.txt")), false, 12, 1700000000123 };
    EXPECT_EQ(item.toJson().dump(),
        R"({"isDir":false,"fileSize":12,"uri":"sd:/a.txt","modifyTimeMs":1700000000123})");
    EXPECT_EQ(FileItem::fromJson(item.toJson()), item);

    // Each text breaks one thing: no uri, a number as the flag, a string as the size, a number as
    // the uri, a fractional time, and an array where an object belongs.
    const char* broken[] = {
        R"({"isDir":false,"fileSize":12,"modifyTimeMs":1})",
        R"({"isDir":0,"fileSize":12,"uri":"u:","modifyTimeMs":1})",
        R"({"isDir":false,"fileSize":"12","uri":"u:","modifyTimeMs":1})",
        R"({"isDir":false,"fileSize":12,"uri":5,"modifyTimeMs":1})",
        R"({"isDir":false,"fileSize":12,"uri":"u:","modifyTimeMs":1.5})",
        R"([])",
    };
    for (const char* text : broken) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(FileItem::fromJson(nlohmann::ordered_json::parse(text)).has_value());
    }
}

TEST(SaveDirItem, JsonNeedsThreeStrings)
{
    // The input keys come in another order than the output keys, so the dump below shows that the
    // order is the record's own.
    const auto item
        = SaveDirItem::fromJson(nlohmann::ordered_json::parse(R"({"sdId":"1_0","name":"n","path":"/p"})"));
    ASSERT_TRUE(item.has_value());
    EXPECT_FALSE(item->isDefault);
    EXPECT_EQ(item->toJson().dump(), R"({"path":"/p","name":"n","sdId":"1_0"})");
    EXPECT_FALSE(
        SaveDirItem::fromJson(nlohmann::ordered_json::parse(R"({"sdId":"1","name":"n","path":null})")));

    const auto bean
        = SaveDirItemBean::fromJson(nlohmann::ordered_json::parse(R"({"name":"n","sdId":"1_0"})"));
    ASSERT_TRUE(bean.has_value());
    EXPECT_EQ(bean->sdId, QStringLiteral("1_0"));
    EXPECT_FALSE(SaveDirItemBean::fromJson(nlohmann::ordered_json::parse(R"({"name":"n"})")));
}
