/*
 * Checks the conversion between IPv4 addresses and short letter codes in both directions, then how
 * typed text becomes a connection target. The codes come first because the dialog accepts them as
 * well as addresses, so the target table reuses the same address and code pair. The cases are
 * tables of input and expected result, and each failure prints the input that caused it.
 */
#include "peers/connectflow.h"
#include "peers/iputils.h"

#include "tests/support/testutils.h"

TEST(IPUtilsTest, CodesOfAddresses)
{
    const struct
    {
        const char* ip;
        // The address as a 32-bit number in base 26, a = 0 to z = 25, lowest digit first: 26 is 0
        // + 1*26, hence "ab" and not "ba".
        const char* code;
    } cases[] = { { "192.168.1.5", "vwncbmk" }, { "0.0.0.1", "b" }, { "0.0.0.26", "ab" }, { "0.0.0.0", "" } };
    for (const auto& c : cases) {
        EXPECT_EQ(IPUtils::ipStrToCode(QString::fromLatin1(c.ip)), QString::fromLatin1(c.code)) << c.ip;
        const auto back = IPUtils::codeToIPStr(QString::fromLatin1(c.code));
        // Stops the test here, since the next line dereferences the data.
        ASSERT_TRUE(back.isSuccess());
        EXPECT_EQ(*back.data(), QString::fromLatin1(c.ip));
    }
    const QString top = IPUtils::ipStrToCode(QStringLiteral("255.255.255.255"));
    // Seven letters are enough for any address: 26^6 is 308915776, below 2^32, and 26^7 is above
    // it.
    EXPECT_EQ(top.size(), 7);
    EXPECT_EQ(*IPUtils::codeToIPStr(top).data(), QStringLiteral("255.255.255.255"));
    for (const char* bad : { "1.2.3", "1.2.3.4.5", "a.b.c.d", "" })
        EXPECT_EQ(IPUtils::ipStrToCode(QString::fromLatin1(bad)), QString()) << bad;
}

TEST(IPUtilsTest, RefusedCodes)
{
    // Eight letters, a digit, an upper-case letter, a space, and seven letters whose value, 26^7 -
    // 1 = 8031810175, exceeds 32 bits.
    for (const char* bad : { "abcdefgh", "vwncbm1", "Vwncbmk", "a b", "zzzzzzz" }) {
        const auto result = IPUtils::codeToIPStr(QString::fromLatin1(bad));
        ASSERT_FALSE(result.isSuccess()) << bad;
        EXPECT_EQ(result.errorValue().message, QStringLiteral("解析错误"));
        EXPECT_EQ(result.errorValue().strCode, QStringLiteral("-1"));
    }
}

TEST(ConnectTarget, WhatTheDialogMakesOfTypedText)
{
    using K = ConnectFlow::Target::Kind;
    // Also what "vwncbmk" decodes to, so both spellings give Self; with an explicit port the same
    // address stays a Url.
    const QString ownIp = QStringLiteral("192.168.1.5");
    const struct
    {
        const char* typed;
        K kind;
        const char* value;
    } cases[] = {
        { "192.168.1.5:51016", K::Url, "http://192.168.1.5:51016" },
        // Without a port: the node's own ports (all of them for an address).
        { "192.168.1.7", K::Ip, "192.168.1.7" },
        { "nas.home.lan/x", K::Url, "http://nas.home.lan:51016/x" },
        { "[::1]", K::Url, "http://[::1]:51016" },
        { "localhost:8080/x?y#z", K::Url, "http://localhost:8080/x?y#z" },
        { "nas.home.lan", K::Url, "http://nas.home.lan:51016" },
        { "[::1]:51016", K::Url, "http://[::1]:51016" },
        { "vwncbmk", K::Self, "" },
        { "192.168.1.5", K::Self, "" },
        { "b", K::Ip, "0.0.0.1" },
        { "http://192.168.1.7", K::Invalid, "" }, // typed prefix
        { "192.168.1.256", K::Invalid, "" },
        { "192.168.1.5:0", K::Invalid, "" },
        { "192.168.1.5:65536", K::Invalid, "" },
        { "abcdefgh", K::Invalid, "" },
        { "ABC", K::Invalid, "" },
        { "a-.lan", K::Invalid, "" },
        { "x y", K::Invalid, "" },
    };
    for (const auto& c : cases) {
        const auto target = ConnectFlow::parseTarget(QString::fromLatin1(c.typed), ownIp);
        EXPECT_EQ(target.kind, c.kind) << c.typed;
        EXPECT_EQ(target.value, QString::fromLatin1(c.value)) << c.typed;
    }
    EXPECT_EQ(
        ConnectFlow::parseTarget(QStringLiteral("vwncbmk"), ownIp).message, QStringLiteral("不能连接自己"));
    EXPECT_EQ(ConnectFlow::parseTarget(QStringLiteral("??"), ownIp).message,
        QStringLiteral("请输入连接码或设备地址"));
    // The limit is inclusive: 30 characters pass, which an empty message signals, and 31 do not.
    EXPECT_EQ(ConnectFlow::checkPassword(QString(31, QLatin1Char('x'))), QStringLiteral("密码太长"));
    EXPECT_EQ(ConnectFlow::checkPassword(QString(30, QLatin1Char('x'))), QString());
}
