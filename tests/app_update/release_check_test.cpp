// The release check: tags, drafts, pre-releases, ties and change logs read from release documents
// served on loopback, and every way a document can be unusable.
#include "app_update_fixture.h"
#include "features/app_update/data/github_release_parser.h"
#include "features/app_update/model/semver.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace wendrake;
using namespace wendrake::test;

namespace {

// Each latest() call asks the repository built by the container for the newest release and waits
// for the result through run().
class ReleaseCheck : public AppUpdateFixture {
protected:
    LatestVersionResult latest(bool includePreReleases = false)
    {
        return run(container->read(appUpdateRepositoryProvider)->getLatestVersion(includePreReleases));
    }
};

} // namespace

TEST(SemVerOrder, FollowsTheStandardsPrecedence)
{
    const char *ascending[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                               "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1", "1.2.0", "2.0.0", "10.0.0"};
    // Only neighbouring pairs are compared, so the list itself encodes the expected order. Numeric
    // identifiers compare as numbers, so beta.2 comes before beta.11. A numeric identifier comes
    // before an alphanumeric one. Any pre-release comes before its release, and 10.0.0 sorts after
    // 2.0.0.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        const auto a = SemVer::parse(QString::fromLatin1(ascending[i]));
        const auto b = SemVer::parse(QString::fromLatin1(ascending[i + 1]));
        ASSERT_TRUE(a && b) << ascending[i];
        EXPECT_LT(*a, *b) << ascending[i] << " < " << ascending[i + 1];
    }
    // Build metadata after + does not take part in comparison, so +45 and +99 are equal.
    EXPECT_EQ(*SemVer::parse(QStringLiteral("1.2.3+45")), *SemVer::parse(QStringLiteral("1.2.3+99")));
    // Rejected inputs include a missing patch part, leading zeros, empty identifiers, a v prefix,
    // an empty build part, an empty string and trailing whitespace.
    for (const char *bad : {"1.2", "01.2.3", "1.2.3-", "1.2.3-01", "v1.2.3", "1.2.3-a..b", "1.2.3+", "", "1.2.3 "})
        EXPECT_FALSE(SemVer::parse(QString::fromLatin1(bad))) << bad;
}

TEST(ReleaseTags, VersionLabelAndBuildPart)
{
    struct Case {
        const char *tag;
        bool markedPreRelease;
        bool skipped;
        const char *version;
        const char *build;
        bool preRelease;
        const char *shown;
    };
    // A leading v is dropped and surrounding whitespace is trimmed. A fourth number or a -dev
    // suffix makes the release a pre-release, and -dev is shown as "2.1.0 dev". +45 becomes the
    // build number, and the prerelease flag marks even a plain tag. Tags without three parts, or
    // with control or non-ASCII bytes, are skipped.
    const Case cases[] = {
        {"v1.2.3", false, false, "1.2.3", "", false, "1.2.3"},
        {"1.2.3-beta.1", false, false, "1.2.3", "", true, "1.2.3"},
        {"2.1.0-dev", false, false, "2.1.0", "", true, "2.1.0 dev"},
        {"1.2.3.4", false, false, "1.2.3", "", true, "1.2.3"},
        {"1.2.3+45", false, false, "1.2.3", "45", false, "1.2.3"},
        {"1.2.3", true, false, "1.2.3", "", true, "1.2.3"},
        {"  v3.0.0\n", false, false, "3.0.0", "", false, "3.0.0"},
        {"release-1.2", false, true, "", "", false, ""},
        {"1.2", false, true, "", "", false, ""},
        {"1.2.3\x07", false, true, "", "", false, ""},
        {"1.2.3-\x1b[31m", false, true, "", "", false, ""},
        {"\xd9\xa1.2.3", false, true, "", "", false, ""},
    };
    for (const Case &c : cases) {
        const auto parsed = GithubReleaseParser::parse(releaseJson(c.tag, {{"prerelease", c.markedPreRelease}}));
        ASSERT_EQ(parsed.has_value(), !c.skipped) << c.tag;
        if (c.skipped)
            continue;
        EXPECT_EQ(parsed->version, QString::fromLatin1(c.version)) << c.tag;
        EXPECT_EQ(parsed->buildNumber, QString::fromLatin1(c.build)) << c.tag;
        EXPECT_EQ(parsed->preRelease, c.preRelease) << c.tag;
        EXPECT_EQ(parsed->presentVersion(), QString::fromLatin1(c.shown)) << c.tag;
        // releaseTag keeps the tag's own text, only trimmed. For example, "  v3.0.0\n" becomes
        // "v3.0.0" while version is "3.0.0".
        EXPECT_EQ(parsed->releaseTag, QString::fromUtf8(c.tag).trimmed());
    }
}

TEST(ReleaseAssets, OddElementsDroppedAndSizesHeld)
{
    // Elements that are not objects, or whose name is not a string, are dropped. A size of 12.9
    // becomes 12 and 1e300 becomes the qint64 maximum. A negative size is kept, and a digest that
    // is not a string becomes nullopt.
    const auto parsed = GithubReleaseParser::parse(releaseJson(
        "1.0.0", {{"assets",
                   {{{"name", "a.exe"}, {"browser_download_url", "https://x/a"}, {"size", 12.9}, {"digest", 5}},
                    {{"name", 7}, {"browser_download_url", "https://x/b"}},
                    "not an object",
                    {{"name", "c.exe"}, {"browser_download_url", "https://x/c"}, {"size", 1e300}},
                    {{"name", "d.exe"}, {"browser_download_url", "https://x/d"}, {"size", -5}, {"digest", "sha256:ab"}}}}}));
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->assets.size(), 3u);
    EXPECT_EQ(parsed->assets[0], (ReleaseAsset{"a.exe", "https://x/a", 12, std::nullopt}));
    EXPECT_EQ(parsed->assets[1].size, std::numeric_limits<qint64>::max());
    EXPECT_EQ(parsed->assets[2], (ReleaseAsset{"d.exe", "https://x/d", -5, QStringLiteral("sha256:ab")}));
    EXPECT_TRUE(parsed->asset(QStringLiteral("c.exe")));
    // Looking up an asset by name is case-sensitive.
    EXPECT_FALSE(parsed->asset(QStringLiteral("C.exe")));
}

TEST(Changelog, SectionBetweenHeadingsRulesAndTables)
{
    struct Case {
        const char *body;
        std::optional<const char *> expected;
    };
    // Text with no matching heading, or a heading with an empty section, gives nullopt. A section
    // ends at a horizontal rule, at a table, or at a heading of the same or higher level. HTML
    // comments are removed, including ones that span lines. CRLF endings, closing hashes, upper
    // case and headings in another script are all accepted.
    const Case cases[] = {
        {"Just notes, no heading.", std::nullopt},
        {"## Changelog\n## Next section", std::nullopt},
        {"## Changelog\n- one\n- two\n### Downloads\n<table>", "- one\n- two"},
        {"## Changelog\n- one\n- two\n### Fixes\n- three\n<table><tr></tr></table>", "- one\n- two\n### Fixes\n- three"},
        {"intro\r\n### Change-logs:\r\n  - indented\r\n---\r\nafter", "- indented"},
        {"# What's new\n<!-- hidden\nnote -->text\n<!-- x -->more\n# Other", "text\nmore"},
        {"## Highlights ##\nbig\n***", "big"},
        {"## تغییرات\nسریع‌تر", "سریع‌تر"},
        {"## CHANGES\nA\n## also\nB", "A"},
    };
    for (const Case &c : cases) {
        const auto got = GithubReleaseParser::changelog(QString::fromUtf8(c.body));
        if (!c.expected) {
            EXPECT_FALSE(got) << c.body;
            continue;
        }
        ASSERT_TRUE(got) << c.body;
        EXPECT_EQ(*got, QString::fromUtf8(*c.expected)) << c.body;
    }
}

TEST(Changelog, LongSectionsCutAtALineEnd)
{
    QString lines;
    // Each added line is about 49 characters, so the section grows to at least 5000 characters and
    // must be cut.
    while (lines.size() < 5000)
        lines += QStringLiteral("- a line of forty-nine characters, more or less.\n");
    const auto cut = GithubReleaseParser::changelog(QStringLiteral("## Changelog\n") + lines);
    ASSERT_TRUE(cut);
    // The cut falls at a line end at or under 4000 characters, and then "\n\n…" is added. That
    // gives at most 4000 + 3 = 4003 characters.
    EXPECT_TRUE(cut->endsWith(QStringLiteral(".\n\n\u2026")));
    EXPECT_LE(cut->size(), 4003);
    EXPECT_GT(cut->size(), 3900);

    const QString exact = QString(4000, u'x');
    // Exactly 4000 characters are kept whole. A single 4500-character line with no line end is cut
    // hard at 4000.
    EXPECT_EQ(*GithubReleaseParser::changelog(QStringLiteral("## Changelog\n") + exact), exact);
    const QString oneLine = QString(4500, u'y');
    EXPECT_EQ(*GithubReleaseParser::changelog(QStringLiteral("## Changelog\n") + oneLine),
              QString(4000, u'y') + QStringLiteral("\n\n\u2026"));
}

TEST_F(ReleaseCheck, NewestEligibleReleaseWins)
{
    // The draft 1.6.0 is skipped even though it is the newest. The beta counts only when
    // pre-releases are included, and the order of the list does not decide the stable winner.
    serveReleases({releaseJson("1.3.0"), releaseJson("v1.6.0", {{"draft", true}}), releaseJson("1.5.0"),
                   releaseJson("1.5.1-beta.1"), releaseJson("1.4.0")});
    const auto stable = latest();
    ASSERT_TRUE(stable) << stable.error().toString().toStdString();
    EXPECT_EQ(stable->version, "1.5.0");
    EXPECT_EQ(stable->url, "https://example.org/releases/1.5.0");
    EXPECT_EQ(stable->changelog, QStringLiteral("- faster start"));
    EXPECT_EQ(stable->publishedAt, QDateTime(QDate(2026, 5, 1), QTime(10, 0), Qt::UTC));
    const auto beta = latest(true);
    ASSERT_TRUE(beta);
    EXPECT_EQ(beta->releaseTag, "1.5.1-beta.1");
    // Each call fetches the list again, so two checks make two requests.
    EXPECT_EQ(server.count(QStringLiteral("/releases")), 2);
    const SeenRequest &request = server.requests.constLast();
    EXPECT_EQ(request.header("User-Agent"), "WendrakeTest/1");
    EXPECT_EQ(QString::fromLatin1(request.target), QStringLiteral("/releases"));
}

TEST_F(ReleaseCheck, EqualCoresKeepTheFirstListed)
{
    // When cores tie, the release listed first wins even if it is a pre-release. Pre-release
    // precedence is not used to choose between them.
    serveReleases({releaseJson("1.4.0"), releaseJson("1.4.0-rc.1")});
    EXPECT_EQ(latest(true)->releaseTag, "1.4.0");
    serveReleases({releaseJson("1.4.0-rc.1"), releaseJson("1.4.0")});
    EXPECT_EQ(latest(true)->releaseTag, "1.4.0-rc.1");
}

TEST_F(ReleaseCheck, NothingLeftIsAFailureWithoutError)
{
    // An empty list, or one whose entries are all skipped, fails with unexpected() and carries no
    // inner error.
    for (const nlohmann::json &list : {nlohmann::json::array(),
                                       nlohmann::json{releaseJson("1.2"), releaseJson("2.0.0", {{"draft", true}}),
                                                      releaseJson("1.9.0-beta")}}) {
        serveReleases(list);
        const auto result = latest();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), AppUpdateFailure::unexpected());
    }
}

TEST_F(ReleaseCheck, UnusableDocumentsFailWithTheirError)
{
    struct Case {
        const char *what;
        Answer answer;
        const char *mentions;
    };
    auto doc = [](const nlohmann::json &j) { return QByteArray::fromStdString(j.dump()); };
    auto docs = [](std::initializer_list<nlohmann::json> list) {
        return QByteArray::fromStdString(arrayOf(list).dump());
    };
    nlohmann::json many = nlohmann::json::array();
    // 100000 entries go past the limit of 1000 named in the expected error.
    for (int i = 0; i < 100000; ++i)
        many.push_back(nlohmann::json::object());
    // Each case breaks one part of the answer, and its error must name that part. In the last case
    // the body is shorter than its declared 500 bytes, and the error names the loopback host.
    const Case cases[] = {
        {"404", Answer{404, {}, "no such list"}, "404"},
        {"not json", Answer{200, {}, "<html>rate limited</html>"}, "not valid json"},
        {"object", Answer{200, {}, doc(nlohmann::json{{"message", "x"}})}, "not a list"},
        {"entry not object", Answer{200, {}, docs({releaseJson("1.0.0"), 3})}, "not an object"},
        {"html_url number", Answer{200, {}, docs({releaseJson("1.0.0", {{"html_url", 5}})})}, "html_url"},
        {"html_url scheme", Answer{200, {}, docs({releaseJson("1.0.0", {{"html_url", "javascript:alert(1)"}})})}, "html_url"},
        {"html_url file", Answer{200, {}, docs({releaseJson("1.0.0", {{"html_url", "file:///etc/passwd"}})})}, "html_url"},
        {"published_at", Answer{200, {}, docs({releaseJson("1.0.0", {{"published_at", "yesterday"}})})}, "published_at"},
        {"assets text", Answer{200, {}, docs({releaseJson("1.0.0", {{"assets", "x"}})})}, "assets"},
        {"body number", Answer{200, {}, docs({releaseJson("1.0.0", {{"body", 1}})})}, "body"},
        {"tag number", Answer{200, {}, docs({releaseJson("1.0.0", {{"tag_name", 100}})})}, "tag_name"},
        {"size text",
         Answer{200, {}, docs({releaseJson("1.0.0", {{"assets", {{{"name", "a"}, {"browser_download_url", "https://x"}, {"size", "big"}}}}})})},
         "size"},
        {"100000 entries", Answer{200, {}, doc(many)}, "more than [1000]"},
        {"fewer bytes", Answer{200, {}, "[{\"tag", false, 500}, "127.0.0.1"},
    };
    for (const Case &c : cases) {
        server.answers[QStringLiteral("/releases")] = c.answer;
        const auto result = latest();
        ASSERT_FALSE(result) << c.what;
        const auto error = result.error().inner().error;
        ASSERT_TRUE(error) << c.what;
        const QString text = error->toString();
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.mentions))) << c.what << ": " << text.toStdString();
    }
}

TEST_F(ReleaseCheck, AStalledServerFailsWithinTheClientsTime)
{
    // The server declares 100 bytes, sends only "[", and then stalls. The failure must come from
    // the client's own wait and be reported as no answer.
    server.answers[QStringLiteral("/releases")] = Answer{200, {}, "[", false, 100, false, true};
    const auto result = latest();
    ASSERT_FALSE(result);
    ASSERT_TRUE(result.error().inner().error);
    EXPECT_TRUE(result.error().inner().error->toString().contains(QStringLiteral("no answer")))
        << result.error().toString().toStdString();
}
