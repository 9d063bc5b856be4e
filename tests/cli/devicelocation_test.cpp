/*
 * Covers three steps of handling a command line: splitting a text such as `phone:sddefault/a` into
 * device, space and path, matching the device part to one of the known nodes, and parsing a whole
 * command with its options. Each step is driven by a table of inputs and expected results, and
 * SCOPED_TRACE puts the input of the current row into a failure message. Matching runs on a small
 * list of nodes built in memory. The last test also passes a parsed request through JSON and back.
 */
#include "cli/clirequest.h"
#include "cli/devicelocation.h"
#include "peers/iputils.h"

#include <gtest/gtest.h>

TEST(DeviceLocation, TakesTheSpaceAfterTheLastColonBeforeThePath)
{
    const struct
    {
        const char* text;
        const char* device;
        // Tells `phone` from `phone:`. Both leave the space empty, but only the second has the
        // colon that asks for one.
        bool hasSpace;
        const char* space;
        // Expected without a closing slash: `sddefault/dir/` gives `dir`.
        const char* path;
    } cases[] = {
        { "phone", "phone", false, "", "" },
        { "phone:", "phone", true, "", "" },
        { "phone:sddefault", "phone", true, "sddefault", "" },
        { "phone:sddefault/a/b.txt", "phone", true, "sddefault", "a/b.txt" },
        { "phone:照片/a:b.txt", "phone", true, "照片", "a:b.txt" },
        { "phone:sddefault/dir/", "phone", true, "sddefault", "dir" },
        { "127.0.0.2", "127.0.0.2", false, "", "" },
        { "127.0.0.2:51016", "127.0.0.2:51016", false, "", "" },
        { "127.0.0.2:51016:", "127.0.0.2:51016", true, "", "" },
        { "127.0.0.2:51016:sddefault/x", "127.0.0.2:51016", true, "sddefault", "x" },
        { "127.0.0.2:sddefault", "127.0.0.2", true, "sddefault", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const DeviceLocation location = DeviceLocation::parse(QString::fromUtf8(c.text));
        EXPECT_EQ(location.device, QString::fromUtf8(c.device));
        EXPECT_EQ(location.hasSpace, c.hasSpace);
        EXPECT_EQ(location.space, QString::fromUtf8(c.space));
        EXPECT_EQ(location.path, QString::fromUtf8(c.path));
    }
}

namespace {
// Builds a node with just the fields the matching cases use. Name and label are read as UTF-8
// because one label below is not ASCII.
std::shared_ptr<TransferNodeWrap> node(
    const char* id, const char* name, const char* address, const char* label = "")
{
    auto wrap = std::make_shared<TransferNodeWrap>();
    wrap->transferNode->nodeUuid = QString::fromLatin1(id);
    wrap->transferNode->nodeName = QString::fromUtf8(name);
    wrap->transferNode->nodeAddress = QString::fromLatin1(address);
    wrap->label = QString::fromUtf8(label);
    return wrap;
}
}

TEST(DeviceMatch, NamesOneNodeOrSaysWhyNot)
{
    // The values overlap on purpose: two ids start with `a1`, two nodes are called `desk`, and one
    // node listens on another port than the rest.
    const QList<std::shared_ptr<TransferNodeWrap>> nodes = {
        node("a1b2c3", "laptop", "http://127.0.0.2:51016"),
        node("a1ffff", "desk", "http://127.0.0.3:51016", "书房"),
        node("d4e5f6", "desk", "http://127.0.0.4:51017"),
        // A name that is another node's id prefix: names win.
        node("0770aa", "d4e5", "http://127.0.0.5:51016"),
    };
    // Worked out from the address instead of written as a literal, so the rows using a code follow
    // whatever IPUtils makes of it.
    const QString codeOfSecond = IPUtils::ipStrToCode(QStringLiteral("127.0.0.3"));
    const struct
    {
        QString device;
        DeviceMatch::Kind kind;
        const char* id; // Found
        // `a1` fits two ids and `desk` two names, so both rows expect 2. A clear match or none at
        // all leaves the list empty.
        qsizetype candidates; // Ambiguous
        // Set when the unmatched text can be read as an address, typed out or as a code. `Nobody
        // Here` is neither, so its address stays empty.
        QString address; // NotFound
    } cases[] = {
        { QStringLiteral("a1b2c3"), DeviceMatch::Kind::Found, "a1b2c3", 0, QStringLiteral("") },
        { QStringLiteral("a1b"), DeviceMatch::Kind::Found, "a1b2c3", 0, QStringLiteral("") },
        { QStringLiteral("a1"), DeviceMatch::Kind::Ambiguous, "", 2, QStringLiteral("") },
        { QStringLiteral("laptop"), DeviceMatch::Kind::Found, "a1b2c3", 0, QStringLiteral("") },
        { QStringLiteral("LAPTOP"), DeviceMatch::Kind::Found, "a1b2c3", 0, QStringLiteral("") },
        { QStringLiteral("书房"), DeviceMatch::Kind::Found, "a1ffff", 0, QStringLiteral("") },
        { QStringLiteral("desk"), DeviceMatch::Kind::Ambiguous, "", 2, QStringLiteral("") },
        { QStringLiteral("d4e5"), DeviceMatch::Kind::Found, "0770aa", 0, QStringLiteral("") },
        { QStringLiteral("127.0.0.4"), DeviceMatch::Kind::Found, "d4e5f6", 0, QStringLiteral("") },
        { QStringLiteral("127.0.0.4:51017"), DeviceMatch::Kind::Found, "d4e5f6", 0, QStringLiteral("") },
        { QStringLiteral("127.0.0.4:51016"), DeviceMatch::Kind::NotFound, "", 0,
            QStringLiteral("127.0.0.4:51016") },
        { codeOfSecond, DeviceMatch::Kind::Found, "a1ffff", 0, QStringLiteral("") },
        { QStringLiteral("127.0.0.9"), DeviceMatch::Kind::NotFound, "", 0, QStringLiteral("127.0.0.9") },
        { IPUtils::ipStrToCode(QStringLiteral("127.0.0.9")), DeviceMatch::Kind::NotFound, "", 0,
            QStringLiteral("127.0.0.9") },
        { QStringLiteral("Nobody Here"), DeviceMatch::Kind::NotFound, "", 0, QStringLiteral("") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device.toStdString());
        const DeviceMatch match = DeviceMatch::find(c.device, nodes);
        EXPECT_EQ(match.kind, c.kind);
        // The node is followed only in rows that expect a match, as the other kinds have no id to
        // compare.
        if (c.kind == DeviceMatch::Kind::Found) {
            EXPECT_EQ(match.node->transferNode->nodeUuid, QLatin1String(c.id));
        }
        EXPECT_EQ(match.candidates.size(), c.candidates);
        EXPECT_EQ(match.address, c.address);
    }
}

TEST(CliRequest, ParsesEachCommandsArgumentsAndRefusesMistakes)
{
    const struct
    {
        QStringList command;
        // Rows marked false break one rule each: an argument too many or too few, a password
        // written on the command line, two password sources at once, an option the command does
        // not take, or an unknown command. `--help` lets `ls` pass without the location it
        // otherwise needs.
        bool ok;
    } cases[] = {
        { { "devices", "--json" }, true },
        { { "devices", "phone" }, false },
        { { "ls" }, false },
        { { "ls", "phone:", "--json" }, true },
        { { "get", "phone:sd/a", "phone:sd/b", ".", "--replace" }, true },
        { { "send", "a.txt" }, false },
        { { "send", "a.txt", "--to=phone" }, true },
        { { "send", "--to", "phone", "--", "--odd name" }, true },
        { { "clip", "-" }, true },
        { { "clip", "a", "b" }, false },
        { { "connect", "abcde", "--password", "x" }, false },
        { { "connect", "abcde", "--password-file", "f", "--password-stdin" }, false },
        { { "connect", "abcde", "--password-stdin" }, true },
        { { "status", "--replace" }, false },
        { { "ls", "--help" }, true },
        { { "frobnicate" }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command.join(QLatin1Char(' ')).toStdString());
        // Fresh for each row, so a message from a refused command cannot make the next accepted
        // one fail the isEmpty check.
        QString error;
        const auto request = CliRequest::parse(c.command, &error);
        EXPECT_EQ(request.has_value(), c.ok) << error.toStdString();
        EXPECT_EQ(error.isEmpty(), c.ok);
    }
    QString error;
    // The bare `--` ends the options, so `--odd name` is kept as a single plain argument in spite
    // of its dashes.
    const auto send = CliRequest::parse({ "send", "--to", "phone", "--", "--odd name" }, &error);
    ASSERT_TRUE(send);
    EXPECT_EQ(send->arguments, QStringList { "--odd name" });
    // What travels to a running instance comes back the same.
    CliRequest request = *send;
    // Filled in by hand, because parsing refuses a password given as an argument. This way the
    // round trip runs with one set.
    request.password = QStringLiteral("pw");
    const auto back = CliRequest::fromJson(request.toJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toJson(), request.toJson());
}
