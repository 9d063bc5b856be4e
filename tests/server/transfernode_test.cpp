/*
 * Fixes the behaviour of node records, their JSON form, the name shown for them and the lists of
 * them that peers exchange. A record is read strictly, and a list is read as a whole or not at
 * all. NodeListText gives the text of a list and must notice changes made inside its records;
 * KnownNodeLists gives back a parsed list when a peer repeats the same text. Entries and records
 * are held by pointer, so some tests compare identity as well as value.
 */
#include "core/jsonutils.h"
#include "server/quaymovernodecontext.h"
#include "server/transfernode.h"
#include "server/transfernodewrap.h"

#include "tests/support/testutils.h"

namespace {
// Gives a new value on each call, so a test can change one copy and compare it with an untouched
// one.
TransferNode sampleNode()
{
    return TransferNode { QStringLiteral("书房"), QStringLiteral("http://127.0.0.2:51016"), true, true,
        QStringLiteral("0123456789abcdef0123456789abcdef"), QStringLiteral("linuxDebian 12"),
        QStringLiteral("linux") };
}

std::shared_ptr<TransferNodeWrap> sampleWrap()
{
    // A new wrap already carries a record; it is overwritten through the pointer and the other
    // fields of the wrap keep their defaults.
    auto wrap = std::make_shared<TransferNodeWrap>();
    *wrap->transferNode = sampleNode();
    return wrap;
}
}

TEST(TransferNodeJson, WritesSevenKeysInOrderAndReadsBack)
{
    const TransferNode node = sampleNode();
    EXPECT_EQ(node.toJson().dump(),
        R"({"nodeName":"书房","nodeAddress":"http://127.0.0.2:51016","canRecv":true,"canSend":true,)"
        R"("nodeUuid":"0123456789abcdef0123456789abcdef","nodeInfo":"linuxDebian 12","nodePlat":"linux"})");
    // fromJson gives an optional, which equals a plain node only when it holds the same value, so
    // a failed read fails here too.
    EXPECT_EQ(TransferNode::fromJson(node.toJson()), node);
}

TEST(TransferNodeJson, StrictRead)
{
    const char* key[]
        = { "nodeName", "nodeAddress", "canRecv", "canSend", "nodeUuid", "nodeInfo", "nodePlat" };
    // Seven keys with two faults each make fourteen reads that have to fail; a null value counts
    // as little as a missing key.
    for (const char* k : key) {
        auto missing = sampleNode().toJson();
        missing.erase(k);
        EXPECT_FALSE(TransferNode::fromJson(missing)) << "missing " << k;
        auto null = sampleNode().toJson();
        null[k] = nullptr;
        EXPECT_FALSE(TransferNode::fromJson(null)) << "null " << k;
    }
    auto textBool = sampleNode().toJson();
    // Types are not converted: the text "true" is no bool, and the number 12 below is no text. An
    // unknown key, in contrast, is ignored.
    textBool["canRecv"] = "true";
    EXPECT_FALSE(TransferNode::fromJson(textBool));
    auto numberText = sampleNode().toJson();
    numberText["nodeUuid"] = 12;
    EXPECT_FALSE(TransferNode::fromJson(numberText));
    auto extra = sampleNode().toJson();
    extra["other"] = 1;
    EXPECT_EQ(TransferNode::fromJson(extra), sampleNode());
}

TEST(TransferNodeUpdate, OnlySameNodeAndOnlyOnChange)
{
    TransferNode kept = sampleNode();
    TransferNode other = sampleNode();
    // update tells whether something changed, so an equal record of the same node gives false.
    EXPECT_FALSE(kept.update(other));
    other.nodeName = QStringLiteral("新名字");
    other.nodeAddress = QStringLiteral("http://127.0.0.3:51017");
    EXPECT_TRUE(kept.update(other));
    EXPECT_EQ(kept, other);
    TransferNode stranger = sampleNode();
    // nodeUuid decides whether two records are the same node. With another one, update must return
    // false and leave the name set in the step before.
    stranger.nodeUuid = QStringLiteral("ffffffffffffffffffffffffffffffff");
    stranger.nodeName = QStringLiteral("x");
    EXPECT_FALSE(kept.update(stranger));
    EXPECT_EQ(kept.nodeName, QStringLiteral("新名字"));
}

TEST(TransferNodeWrapName, FallsBackToPlatform)
{
    // A name of its own wins over the platform, as in the last row. Without one the platform picks
    // the text, "Windows" with a capital included, and an empty platform gives the text for an
    // unknown device.
    const struct
    {
        const char* name;
        const char* plat;
        const char* shown;
    } cases[] = { { "", "Windows", "windows端" }, { "", "android", "安卓端" }, { "", "macos", "Mac端" },
        { "", "ios", "Iphone端" }, { "", "linux", "Linux端" }, { "", "", "未知设备" },
        { "客厅", "windows", "客厅" } };
    for (const auto& c : cases) {
        TransferNodeWrap wrap;
        wrap.transferNode->nodeName = QString::fromUtf8(c.name);
        wrap.transferNode->nodePlat = QString::fromUtf8(c.plat);
        EXPECT_EQ(wrap.getNodeName(), QString::fromUtf8(c.shown)) << c.plat;
    }
}

TEST(NodeContextJson, RoundTripAndWholeReadFails)
{
    QuaymoverNodeContext context;
    auto own = std::make_shared<TransferNodeWrap>();
    // Both fields get values other than their defaults, to prove that they stay out of the JSON:
    // the count of 3 comes back as 0 and isMine as false. The sync time is the 4242 passed to
    // fromJson.
    own->isMine = true;
    own->syncFailCount = 3;
    *own->transferNode = sampleNode();
    context.nodeList.append(own);
    const auto json = context.toJson();
    EXPECT_EQ(json.dump().find("isMine"), std::string::npos);
    const auto read = QuaymoverNodeContext::fromJson(json, 4242);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->nodeList.size(), 1);
    EXPECT_FALSE(read->nodeList[0]->isMine);
    EXPECT_EQ(read->nodeList[0]->syncFailCount, 0);
    EXPECT_EQ(read->nodeList[0]->lastSyncTimeMs, 4242);
    EXPECT_EQ(*read->nodeList[0]->transferNode, sampleNode());

    auto broken = json;
    // Adds an entry with a name only behind the good one. The read must give nothing, not a list
    // with the one good entry.
    broken["nodeList"].push_back(nlohmann::ordered_json { { "nodeName", "x" } });
    EXPECT_FALSE(QuaymoverNodeContext::fromJson(broken, 0));
    EXPECT_FALSE(QuaymoverNodeContext::fromJson(nlohmann::ordered_json::array(), 0));
}

// Records change in place (an address learned, a name set); the kept text
// must follow every change of the list, or peers get a stale list.
TEST(NodeContextJson, KeptTextFollowsEveryChange)
{
    QuaymoverNodeContext context;
    auto own = std::make_shared<TransferNodeWrap>();
    *own->transferNode = sampleNode();
    context.nodeList.append(own);
    // One object serves all steps, so text kept from an earlier step would differ from the fresh
    // dump it is compared with.
    NodeListText text;
    const auto expectCurrent = [&](const char* step) {
        EXPECT_EQ(text.of(context).toStdString(), context.toJson().dump()) << step;
    };
    expectCurrent("first");
    expectCurrent("unchanged");
    // The list still holds the same pointer and has the same size here; only the content of the
    // record tells that the text is out of date.
    own->transferNode->nodeAddress = QStringLiteral("http://127.0.0.9:51016");
    expectCurrent("record changed in place");
    auto peer = std::make_shared<TransferNodeWrap>();
    *peer->transferNode = sampleNode();
    peer->transferNode->nodeUuid = QStringLiteral("other");
    context.nodeList.append(peer);
    expectCurrent("entry added");
    context.nodeList.removeFirst();
    expectCurrent("entry removed");
    context.nodeList.clear();
    expectCurrent("empty");
}

TEST(KnownNodeLists, GivesNewEntriesForTheTextAPeerSentLast)
{
    KnownNodeLists known;
    const auto list = NodeListText().of(QuaymoverNodeContext { { sampleWrap() } });
    // Parsed with time 5, a value that must not come back: each find below stamps its entries with
    // its own time, 70 and 80.
    known.remember(QStringLiteral("peer"), list,
        *QuaymoverNodeContext::fromJson(JsonUtils::parse(list.toStdString()), 5));

    const auto first = known.find(QStringLiteral("peer"), list, 70);
    const auto second = known.find(QStringLiteral("peer"), list, 80);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->nodeList.size(), 1);
    EXPECT_EQ(*first->nodeList[0]->transferNode, sampleNode());
    EXPECT_EQ(first->nodeList[0]->lastSyncTimeMs, 70);
    EXPECT_EQ(second->nodeList[0]->lastSyncTimeMs, 80);
    // The node manager keeps the entries it is given.
    EXPECT_NE(first->nodeList[0], second->nodeList[0]);
    // A new wrap around a shared record would not be enough, since a change made in place by one
    // holder would reach the other.
    EXPECT_NE(first->nodeList[0]->transferNode, second->nodeList[0]->transferNode);

    EXPECT_FALSE(known.find(QStringLiteral("other"), list, 90));
    // The text is compared byte for byte: one space more is the same JSON but not the same text.
    EXPECT_FALSE(known.find(QStringLiteral("peer"), list + " ", 90));
    // Each peer has one remembered text, so this replaces the list and the earlier text is no
    // longer found.
    known.remember(QStringLiteral("peer"), "{}", QuaymoverNodeContext {});
    EXPECT_FALSE(known.find(QStringLiteral("peer"), list, 90));
}

TEST(KnownNodeLists, KeepsNoMoreTextThanItsBound)
{
    KnownNodeLists known;
    // Each text is half the bound plus one byte for the peer's name, so two of them already exceed
    // it. After three, the newest is still found and the oldest is gone.
    const QByteArray big(KnownNodeLists::kMaxBytes / 2, ' ');
    for (const char* peer : { "a", "b", "c" })
        known.remember(QString::fromLatin1(peer), big + peer, QuaymoverNodeContext {});
    EXPECT_TRUE(known.find(QStringLiteral("c"), big + "c", 1));
    EXPECT_FALSE(known.find(QStringLiteral("a"), big + "a", 1));
    // One byte above the bound on its own, so it must not be kept even as the newest.
    known.remember(QStringLiteral("huge"), QByteArray(KnownNodeLists::kMaxBytes + 1, ' '), {});
    EXPECT_FALSE(known.find(QStringLiteral("huge"), QByteArray(KnownNodeLists::kMaxBytes + 1, ' '), 1));
}
