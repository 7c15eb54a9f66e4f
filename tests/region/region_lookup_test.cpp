/*
 * Runs lookUpCountryCode against a local server that answers by path, checking the request sent,
 * how the JSON country field is read and what a failure carries. The fixture points the base
 * address at the server and shortens the client's retries. lookUp sets the /geoip/ answer before
 * each run, replacing the previous one, so a test can call it several times.
 */
#include "features/intro/widget/region_lookup.h"
#include "support/subscription_server.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using namespace std::chrono_literals;
using test::Answer;
using test::run;

class RegionLookupTest : public ::testing::Test {
protected:
    RegionLookupSettings settings() const
    {
        RegionLookupSettings s = defaultRegionLookupSettings();
        // Requests land at /geoip/ under this base, as the first test checks.
        s.base = QUrl(server.url(QStringLiteral("/")));
        // The client's own retries, at test speed.
        s.http.retryDelays = {10ms, 10ms, 10ms};
        return s;
    }
    std::expected<QString, RegionLookupFailure> lookUp(Answer answer)
    {
        server.answers[QStringLiteral("/geoip/")] = std::move(answer);
        return run(lookUpCountryCode(settings()));
    }
    test::SubscriptionServer server;
};

TEST_F(RegionLookupTest, AsksGeoipWithTheBrowserUserAgent)
{
    const auto code = lookUp(Answer{200, {}, R"({"ip":"1.2.3.4","country_code":"de"})"});
    ASSERT_TRUE(code) << code.error().detail.toStdString();
    EXPECT_EQ(*code, "de");
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests[0].method, "GET");
    EXPECT_EQ(server.requests[0].target, "/geoip/");
    EXPECT_EQ(server.requests[0].header("User-Agent"), QByteArray(kRegionLookupUserAgent));
    // The default timeout of 2 s is what the 3000 ms delay in the timeout test overruns.
    EXPECT_EQ(defaultRegionLookupSettings().http.timeout, 2s);
}

TEST_F(RegionLookupTest, AMissingOrNullFieldIsTheEmptyCode)
{
    // A missing field and a JSON null both succeed with an empty code rather than failing.
    for (const char *body : {R"({"ip":"1.2.3.4"})", R"({"country_code":null})"}) {
        const auto code = lookUp(Answer{200, {}, body});
        ASSERT_TRUE(code) << body;
        EXPECT_EQ(*code, "") << body;
    }
    // A code of another form is handed on as it is; the mapping makes it "other".
    const auto odd = lookUp(Answer{200, {}, R"({"country_code":"DEU"})"});
    ASSERT_TRUE(odd);
    EXPECT_EQ(*odd, "DEU");
}

TEST_F(RegionLookupTest, FailuresCarryTheStatusOnlyWhenTheServiceAnswered)
{
    const auto failed = lookUp(Answer{500, {}, "oops"});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().status, 500);

    // Each body fails without a status although the server sent 200: text that is not JSON, an
    // array, a number in the field, and 10 MiB of spaces.
    const Answer bodies[] = {
        Answer{200, {}, "not json"},
        Answer{200, {}, R"(["de"])"},
        Answer{200, {}, R"({"country_code":49})"},
        Answer{200, {}, QByteArray(10 * 1024 * 1024, ' ')},
    };
    for (const Answer &answer : bodies) {
        const auto result = lookUp(answer);
        ASSERT_FALSE(result) << answer.body.left(40).toStdString();
        EXPECT_EQ(result.error().status, std::nullopt) << answer.body.left(40).toStdString();
    }
}

TEST_F(RegionLookupTest, ARedirectIsFollowedAndJudgedByWhereItLeads)
{
    server.answers[QStringLiteral("/elsewhere")] = Answer{200, {}, "<html>moved</html>"};
    // The 302 is followed to an HTML page, and the failure carries no status, neither the 302 nor
    // the page's 200.
    const auto result = lookUp(Answer{302, {{"Location", server.url(QStringLiteral("/elsewhere")).toUtf8()}}, {}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().status, std::nullopt);
}

TEST_F(RegionLookupTest, AnAnswerAfterTheTimeOutIsAFailure)
{
    // The headers and the announced length come at once, but the body only after 3000 ms, past the
    // 2 s timeout.
    Answer late{200, {}, {}};
    late.later = R"({"country_code":"de"})";
    late.announcedLength = late.later.size();
    late.laterAfterMs = 3000;
    RegionLookupSettings s = settings();
    server.answers[QStringLiteral("/geoip/")] = late;
    const auto result = run(lookUpCountryCode(s));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().status, std::nullopt);
}

TEST(RegionLookup, WithoutAnAddressNothingIsAsked)
{
    RegionLookupSettings s;
    const auto result = run(lookUpCountryCode(s));
    ASSERT_FALSE(result);
    s.base = QUrl(QStringLiteral("file:///etc"));
    EXPECT_FALSE(run(lookUpCountryCode(s)));
}

} // namespace
} // namespace wendrake
