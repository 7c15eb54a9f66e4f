// The parser's pure half: header lines, header validation, traffic info, file names, names of
// profiles, the per-profile override and the inner-link guard.
#include "features/profile/data/profile_parser.h"
#include "profile_test_support.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using nlohmann::ordered_json;

// Only lines starting with # or // that hold a colon become headers, with keys lowercased and keys
// and values trimmed, so "# Profile-Title : My List " gives "profile-title": "My List".
TEST(ProfileParserHeaders, ContentLinesAndResponseHeadersMerge)
{
    QString content =
        QStringLiteral("# Profile-Title : My List \n#no colon here\n//support-url: https://help.example.com\n"
                       "#x-custom: 1\n#profile-update-interval:\n");
    for (int i = 0; i < 5; ++i)
        content += QStringLiteral("vless://u@h:1#n\n");
    content += QStringLiteral("#keep-top: 3\n"); // the 11th line
    // Five header lines plus five links fill the scanned window, so keep-top on the next line is
    // never read.
    const HeaderMap fromContent = ProfileParser::parseHeadersFromContent(content);
    EXPECT_EQ(fromContent.value("profile-title", ""), "My List");
    EXPECT_FALSE(fromContent.contains("keep-top"));
    EXPECT_FALSE(fromContent.contains("#no colon here"));

    // Base64 content is read decoded.
    const QString encoded = QString::fromLatin1(content.toUtf8().toBase64());
    EXPECT_EQ(ProfileParser::parseHeadersFromContent(encoded), fromContent);

    HeaderMap response =
        ordered_json{{"profile-title", "From Response"}, {"fragment", ordered_json::array({"a", "b"})}};
    // Response headers win over content lines, so profile-title stays "From Response"; content
    // only fills gaps, appended after the response keys, and neither the custom key nor the empty
    // update interval is carried over.
    const auto merged = ProfileParser::populateHeaders(content, response);
    ASSERT_TRUE(merged);
    EXPECT_EQ(*merged, (ordered_json{{"profile-title", "From Response"},
                                     {"fragment", ordered_json::array({"a", "b"})},
                                     {"support-url", "https://help.example.com"}}));
}

TEST(ProfileParserHeaders, SubscriptionInfo)
{
    // Fill-in values from the cases: inf for a blank total, far for a blank, zero or out-of-range
    // expire.
    constexpr std::int64_t inf = 1099511627776001LL;
    constexpr std::int64_t far = 92233720368LL;
    struct Case {
        const char *text;
        std::optional<std::array<std::int64_t, 4>> expected;
    };
    // All four keys are required; one negative or non-numeric value rejects the whole line, 1.9
    // truncates to 1, spaces after semicolons are optional, and the later "Upload=9" does not
    // replace upload=5.
    const Case cases[] = {
        {"upload=1; download=2", std::nullopt},
        {"upload=1; download=2; total=; expire=", std::array<std::int64_t, 4>{1, 2, inf, far}},
        {"upload=-5; download=2; total=3; expire=4", std::nullopt},
        {"upload=1.9; download=0; total=10; expire=0", std::array<std::int64_t, 4>{1, 0, 10, far}},
        {"upload=5;download=6;total=700;expire=1700000000;Upload=9",
         std::array<std::int64_t, 4>{5, 6, 700, 1700000000}},
        {"upload=abc; download=2; total=3; expire=4", std::nullopt},
        {"upload=1; download=2; total=3; expire=99999999999999", std::array<std::int64_t, 4>{1, 2, 3, far}},
    };
    for (const Case &c : cases) {
        const auto info = ProfileParser::parseSubscriptionInfo(QString::fromLatin1(c.text));
        ASSERT_EQ(info.has_value(), c.expected.has_value()) << c.text;
        if (!info)
            continue;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(info->expire.instant.time_since_epoch());
        EXPECT_EQ((std::array<std::int64_t, 4>{info->upload, info->download, info->total, seconds.count()}),
                  *c.expected)
            << c.text;
        // The parsed expiry is always marked as not UTC.
        EXPECT_FALSE(info->expire.isUtc);
    }
}

TEST(ProfileParserHeaders, FileNamesAndTitles)
{
    // The filename* form is percent-decoded as UTF-8, a quoted filename is taken as is, and an
    // unquoted filename gives an empty string.
    EXPECT_EQ(ProfileParser::filenameFromContentDisposition(u"attachment; filename*=UTF-8''My%20Sub.yaml"_qs),
              u"My Sub.yaml");
    EXPECT_EQ(ProfileParser::filenameFromContentDisposition(u"attachment; filename=\"a b.txt\""_qs), u"a b.txt");
    EXPECT_EQ(ProfileParser::filenameFromContentDisposition(u"attachment; filename=plain.txt"_qs), u"");
    // Escapes that are not UTF-8 fall through to the quoted form.
    EXPECT_EQ(ProfileParser::filenameFromContentDisposition(u"filename*=%FF%FE; filename=\"q\""_qs), u"q");

    // Built as URL-safe base64 without padding, so decodeBase64Title must accept that alphabet and
    // missing '='; invalid characters or bytes that are not UTF-8 give an empty string.
    const QString title = QString::fromLatin1(
        QByteArray("My List").toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    EXPECT_EQ(ProfileParser::decodeBase64Title(title), u"My List");
    EXPECT_EQ(ProfileParser::decodeBase64Title(u"%%%"_qs), u"");
    EXPECT_EQ(ProfileParser::decodeBase64Title(QString::fromLatin1(QByteArray("\xff\xfe").toBase64())), u"");
}

// Minimal remote profile with a fixed id and a 3-hour interval, so each case shows only what parse
// changes.
ProfileEntity remote(const QString &url, ProfileHeaders headers, std::optional<UserOverride> user = std::nullopt)
{
    RemoteProfileEntity r;
    r.id = u"00000000-0000-4000-8000-000000000001"_qs;
    r.url = url;
    r.populatedHeaders = std::move(headers);
    r.userOverride = std::move(user);
    r.options = ProfileOptions{std::chrono::hours(3)};
    return r;
}

TEST(ProfileParserParse, NamesAndIntervals)
{
    const QString b64Title = u"base64:"_qs + QString::fromLatin1(QByteArray("My List").toBase64());
    UserOverride named;
    named.name = u"Mine"_qs;
    UserOverride blank;
    blank.name = u"  "_qs;
    UserOverride twelve;
    twelve.updateInterval = 12;
    UserOverride off;
    off.isAutoUpdateDisable = true;

    struct Case {
        QString url;
        ProfileHeaders headers;
        std::optional<UserOverride> user;
        QString name;
        std::optional<int> hours;
    };
    const ProfileHeaders none = ProfileHeaders::object();
    // Name precedence: a non-blank override name, then profile-title with a "base64:" prefix
    // decoded, then the content-disposition filename when the title fails to decode, then the last
    // path segment without extension, then the fragment still percent-encoded, then "Remote
    // Profile". The helper's 3-hour options never survive: the interval comes only from the
    // header, capped at 8760 (10000 gives 8760), or from the override, which beats the header (24
    // becomes 12). Unparsable or negative values, or disabled auto-update, leave no options.
    const std::vector<Case> cases{
        {u"https://x.io/s"_qs, {{"profile-title", "Title"}}, named, u"Mine"_qs, std::nullopt},
        {u"https://x.io/s"_qs, {{"profile-title", "Title"}}, blank, u"Title"_qs, std::nullopt},
        {u"https://x.io/s"_qs, {{"profile-title", b64Title.toStdString()}}, std::nullopt, u"My List"_qs, std::nullopt},
        {u"https://x.io/s"_qs,
         {{"profile-title", "base64:%%"}, {"content-disposition", "filename=\"cd.txt\""}},
         std::nullopt,
         u"cd.txt"_qs,
         std::nullopt},
        {u"https://x.io/a/list.yaml?x=1"_qs, none, std::nullopt, u"list"_qs, std::nullopt},
        {u"https://x.io/a/"_qs, none, std::nullopt, u"Remote Profile"_qs, std::nullopt},
        {u"https://x.io/a#My%20Frag"_qs, none, std::nullopt, u"My%20Frag"_qs, std::nullopt},
        {u"https://x.io/s"_qs, {{"profile-update-interval", "10000"}}, std::nullopt, u"s"_qs, 8760},
        {u"https://x.io/s"_qs, {{"profile-update-interval", "abc"}}, std::nullopt, u"s"_qs, std::nullopt},
        {u"https://x.io/s"_qs, {{"profile-update-interval", "-5"}}, std::nullopt, u"s"_qs, std::nullopt},
        {u"https://x.io/s"_qs, {{"profile-update-interval", "24"}}, twelve, u"s"_qs, 12},
        {u"https://x.io/s"_qs, {{"profile-update-interval", "24"}}, off, u"s"_qs, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto parsed = ProfileParser::parse(remote(c.url, c.headers, c.user), QString());
        ASSERT_TRUE(parsed) << c.url.toStdString();
        const auto *r = parsed->asRemote();
        EXPECT_EQ(r->name, c.name) << c.url.toStdString();
        EXPECT_EQ(r->options.has_value(), c.hours.has_value()) << c.headers.dump();
        if (r->options && c.hours) {
            EXPECT_EQ(r->options->updateInterval, std::chrono::hours(*c.hours));
        }
    }

    // A support-url that is not a URL is dropped, while a valid web page URL is kept.
    const auto links =
        ProfileParser::parse(remote(u"https://x.io/s"_qs, {{"support-url", "not a url"},
                                                           {"profile-web-page-url", "https://web.example.com"}}),
                             QString());
    ASSERT_TRUE(links);
    EXPECT_EQ(links->asRemote()->supportUrl, std::nullopt);
    EXPECT_EQ(links->asRemote()->webPageUrl, u"https://web.example.com"_qs);
}

TEST(ProfileParserParse, ProtocolNames)
{
    // Detection runs on the first line only, so the Trojan line wins over the later vless link. A
    // vless fragment is decoded into the name, but the vmess link with a fragment still reports
    // "VMess". An unknown scheme is capitalized up to '+', so "zzz+ws" gives "Zzz".
    const std::pair<const char *, const char *> cases[] = {
        {"[Interface]\nPrivateKey = x", "WireGuard"},
        {"client\nremote 1.2.3.4 1194\n<ca>\n</ca>", "OpenVPN"},
        {"vless://id@host:443?x=1#DE%20Node", "DE Node"},
        {"vmess://abc#label", "VMess"},
        {"hy2://pw@host:1", "Hysteria2"},
        {"plain words here", "Unknown"},
        {"trojan://p@h:1\nvless://u@h:1#second", "Trojan"},
        {"socks://u@h:1", "SOCKS"},
        {"zzz+ws://h:1", "Zzz"},
    };
    for (const auto &[text, name] : cases)
        EXPECT_EQ(ProfileParser::protocol(QString::fromUtf8(text)), QString::fromUtf8(name)) << text;
}

TEST(ProfileParserOverride, BuiltInTheKeyOrder)
{
    // With neither headers nor an override, the defaults keep-top 5 and keep-top-quick true are
    // still written.
    EXPECT_EQ(ProfileParser::profileOverride(std::nullopt, std::nullopt), u"{\"keep-top\":5,\"keep-top-quick\":true}");

    HeaderMap headers = ordered_json{{"ipinfo-url", "https://ip.example.com"},
                                     {"fragment", "tlshello,10-20,1-5"},
                                     {"keep-top", "-1"},
                                     {"extra-security", "warp"},
                                     {"profile-title", "dropped"}};
    // Keys come out in a fixed order whatever the header order, and profile-title is dropped.
    // "warp" adds chain-status and a warp_auto mode, the three-part fragment splits into size and
    // sleep, and keep-top "-1" becomes the number -1.
    EXPECT_EQ(
        ProfileParser::profileOverride(headers, std::nullopt),
        uR"({"ipinfo-url":"https://ip.example.com","chain-status":"extra_security","extra-security":{"mode":"warp_auto"},"tls-tricks":{"enable-fragment":true,"fragment-size":"10-20","fragment-sleep":"1-5"},"keep-top":-1,"keep-top-quick":true})"_qs);

    UserOverride user;
    user.enableFragment = true;
    user.keepTop = 9;
    user.keepTopQuick = false;
    user.keepTags = QStringList{u"a"_qs};
    user.keepTopCountries = QStringList{};
    // Override values win: enableFragment replaces the header's fragment tricks, keepTop 9 beats
    // the header's "0", keep-tags is written, and the empty keepTopCountries list is left out.
    EXPECT_EQ(ProfileParser::profileOverride(ordered_json{{"keep-top", "0"}, {"fragment", "1-2,3-4,x"}}, user),
              uR"({"tls-tricks":{"enable-fragment":true},"keep-top":9,"keep-top-quick":false,"keep-tags":["a"]})"_qs);

    // Fragment tricks need three comma parts, a keep-top header of "0" yields nothing, and the
    // mode "profile" maps to no extra-security entry.
    EXPECT_EQ(ProfileOverride::fragmentTricks(u"10-20,1-5"_qs), std::nullopt);
    EXPECT_EQ(ProfileOverride::fragmentTricks(u"10-20,1-5,x"_qs)->value("fragment-size", ""), "10-20");
    EXPECT_EQ(ProfileOverride::keepTopHeader(u"0"_qs), std::nullopt);
    EXPECT_EQ(ProfileOverride::extraSecurityMode(u"profile"_qs), std::nullopt);
}

TEST(ProfileParserOverride, MergesDeeply)
{
    // Objects merge recursively: a nested key missing from the patch survives, and a null in the
    // patch stores null instead of removing the key.
    OptionJson base = {{"tls-tricks", {{"fragment-size", "1-2"}, {"enable-fragment", false}}}, {"keep-top", 1}};
    ProfileParser::applyProfileOverride(base, uR"({"tls-tricks":{"enable-fragment":true},"keep-top":null})"_qs);
    EXPECT_EQ(base, (OptionJson{{"tls-tricks", {{"fragment-size", "1-2"}, {"enable-fragment", true}}},
                                {"keep-top", nullptr}}));
    const OptionJson before = base;
    // An empty override string leaves the options untouched, while JSON that is not an object
    // throws invalid_argument.
    ProfileParser::applyProfileOverride(base, QString());
    EXPECT_EQ(base, before);
    EXPECT_THROW(ProfileParser::applyProfileOverride(base, u"[{}]"_qs), std::invalid_argument);
}

TEST(ProfileParserLinks, InnerLinksAndTheirHosts)
{
    // An http(s) link needs a non-empty path; trailing whitespace is tolerated but leading
    // whitespace and other schemes are not.
    EXPECT_TRUE(ProfileParser::isSubscriptionLink(u"https://x.io/sub  "_qs));
    EXPECT_FALSE(ProfileParser::isSubscriptionLink(u"https://x.io"_qs));
    EXPECT_FALSE(ProfileParser::isSubscriptionLink(u"https://x.io/"_qs));
    EXPECT_FALSE(ProfileParser::isSubscriptionLink(u" https://x.io/sub"_qs));
    EXPECT_FALSE(ProfileParser::isSubscriptionLink(u"vless://x.io/sub"_qs));

    // Public hosts over http or https may be fetched; loopback, localhost and its subdomains,
    // link-local IPv4 and IPv6, the unspecified address, IPv4-mapped loopback and non-http schemes
    // are refused.
    const std::pair<const char *, bool> hosts[] = {
        {"https://sub.example.com/a", true},    {"http://192.0.2.9/a", true},       {"http://127.0.0.1:17078/a", false},
        {"http://localhost/a", false},          {"http://api.localhost/a", false},  {"http://[::1]/a", false},
        {"http://169.254.169.254/a", false},    {"http://[fe80::1]/a", false},      {"http://0.0.0.0/a", false},
        {"http://[::ffff:127.0.0.1]/a", false}, {"ftp://sub.example.com/a", false},
    };
    for (const auto &[url, allowed] : hosts)
        EXPECT_EQ(ProfileParser::mayFetchInnerLink(QUrl(QString::fromLatin1(url))), allowed) << url;
}

} // namespace
} // namespace wendrake
