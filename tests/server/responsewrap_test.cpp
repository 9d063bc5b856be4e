/*
 * Compares the JSON envelope around route answers as whole byte strings, so that the order of its
 * keys and the text of each field are both fixed. The second test puts the same envelope together
 * from the text around already serialised data.
 */
#include "server/responsewrap.h"

#include <gtest/gtest.h>

namespace {

TEST(ResponseWrapTest, EnvelopeKeepsKeyOrderAndHttp200)
{
    ResponseWrap wrap;
    HttpResponse response = wrap.getRes();
    EXPECT_EQ(response.status(), 200);
    EXPECT_EQ(response.header("Content-Type"), "application/json;charset=utf-8");
    EXPECT_EQ(response.body(), R"({"code":200,"message":"","data":""})");
    EXPECT_TRUE(response.compressible());

    // z comes before a so that a sorting JSON type would be noticed. setErrorMsg alone moves the
    // code from 200 to -1 and leaves the data in place.
    wrap.setData(nlohmann::ordered_json { { "z", 1 }, { "a", 2 } });
    wrap.setErrorMsg(QStringLiteral("参数错误"));
    EXPECT_EQ(wrap.getRes().body(), QByteArray(R"({"code":-1,"message":"参数错误","data":{"z":1,"a":2}})"));
    EXPECT_EQ(wrap.getRes().status(), 200);

    wrap.setError(CommonErrors::wrongPassword());
    EXPECT_EQ(wrap.code(), 10000);
    EXPECT_EQ(wrap.message(), QStringLiteral("密码错误"));
}

TEST(ResponseWrapTest, SerialisedDataCompletesTheSameEnvelope)
{
    ResponseWrap wrap;
    wrap.setData(nlohmann::ordered_json::array({ 1, "x" }));
    EXPECT_EQ(wrap.textBeforeData() + R"([1,"x"])" + ResponseWrap::kTextAfterData, wrap.getRes().body());
    wrap.setError(CommonErrors::wrongPassword());
    // The code and message sit before the data, so textBeforeData is asked for again after
    // setError.
    EXPECT_EQ(wrap.textBeforeData() + R"([1,"x"])" + ResponseWrap::kTextAfterData,
              QByteArray(R"({"code":10000,"message":"密码错误","data":[1,"x"]})"));
}

} // namespace
