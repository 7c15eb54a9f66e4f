// The share dialog's texts: sizes, file names, the compact form for a QR code and the removal of
// our own proxies' accounts.
#include "features/common/qr_code_dialog/share_config.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace wendrake {
namespace {

// Table tests for the share helpers, each called directly on literal input with no window or
// engine. formatConfigSize turns a text's UTF-8 byte count into B, KB or MB with one decimal.
// configFileName turns a profile name into a .json name, replacing separators, reserved, control
// and direction characters and capping the byte length. compactConfigForQr reflows JSON without
// whitespace within a 1000-character limit. withoutInboundCredentials strips inbound accounts and
// leaves everything else.
TEST(ShareConfig, FormatSize)
{
    const struct {
        qsizetype bytes;
        const char *text;
    } cases[] = {
        {0, "0 B"},           {512, "512 B"},         {1023, "1023 B"},          {1024, "1.0 KB"},
        {1536, "1.5 KB"},     {1048575, "1024.0 KB"}, {1048576, "1.0 MB"},       {2 * 1048576, "2.0 MB"},
    };
    // QString(c.bytes, u'x') is all ASCII, so characters equal bytes. 1048575 bytes is 1023.999
    // KB, which shows as 1024.0 KB rather than switching to MB.
    for (const auto &c : cases)
        EXPECT_EQ(formatConfigSize(QString(c.bytes, u'x')), QString::fromLatin1(c.text)) << c.bytes;
    EXPECT_EQ(formatConfigSize(u"ééé"_qs), u"6 B"_qs) << "bytes of UTF-8, not characters";
}

TEST(ShareConfig, FileName)
{
    const struct {
        QString name;
        QString file;
    } cases[] = {
        {u"a/b:c"_qs, u"a_b_c.json"_qs},
        {u"   "_qs, u"profile.json"_qs},
        {u"\\*?\"<>|"_qs, u"_______.json"_qs},
        {u"tab\there\u0001"_qs, u"tab_here_.json"_qs},
        {u"  Home  "_qs, u"Home.json"_qs},
        // A right-to-left override would show "nosj.exe" as "exe.json".
        {u"gift\u202Egnp.exe"_qs, u"gift_gnp.exe.json"_qs},
        {u"\u200Fname"_qs, u"_name.json"_qs},
        {u"سلام"_qs, u"سلام.json"_qs},
    };
    // Path separators, reserved and control characters and bidirectional marks each become one
    // underscore. Surrounding spaces are trimmed, an all-blank name falls back to profile, and
    // Arabic letters pass through unchanged.
    for (const auto &c : cases)
        EXPECT_EQ(configFileName(c.name), c.file) << c.name.toStdString();

    // 5000 Cyrillic letters are 10000 UTF-8 bytes, so the name must be cut until it and the
    // extension fit in 255 bytes.
    const QString longName = configFileName(QString(5000, u'я'));
    EXPECT_TRUE(longName.endsWith(u".json"_qs));
    EXPECT_LE(longName.toUtf8().size(), 255) << "file systems take 255 bytes";
    // Each emoji is a surrogate pair, and the cut must not split one. The character at size minus
    // 6, just before ".json", must therefore not be a high surrogate, and no replacement character
    // may appear.
    const QString emoji = configFileName(QString::fromUtf8("😀").repeated(300));
    EXPECT_FALSE(emoji.contains(QChar::ReplacementCharacter));
    EXPECT_FALSE(emoji.at(emoji.size() - 6).isHighSurrogate()) << "no half of a pair";
}

// A JSON object whose compact form has exactly `length` characters.
QString compactOf(int length)
{
    const QString prefix = u"{\"outbounds\":\""_qs;
    const QString suffix = u"\"}"_qs;
    // For compactOf(1000) the prefix is 14 characters and the suffix 2, so 984 a's make exactly
    // 1000. The text has no whitespace, so it is already compact.
    return prefix + QString(length - prefix.size() - suffix.size(), u'a') + suffix;
}

TEST(ShareConfig, CompactFormForTheQrCode)
{
    // Newlines and the spaces after colons and commas are dropped, while b still precedes a.
    EXPECT_EQ(compactConfigForQr(u"{\n  \"b\": 1,\n  \"a\": [1, 2]\n}"_qs), std::optional(u"{\"b\":1,\"a\":[1,2]}"_qs))
        << "keys keep their order";
    const QString thousand = compactOf(1000);
    QString spaced = thousand;
    // The spaced input is longer than 1000 characters while its compact form is exactly 1000, so
    // the limit applies to the compact length, not the input.
    spaced.replace(u":"_qs, u" :  "_qs);
    EXPECT_EQ(compactConfigForQr(spaced), std::optional(thousand));
    // 1001 compact characters is one over the limit. Below, text that is not JSON and an empty
    // string also give nullopt instead of passing through.
    EXPECT_EQ(compactConfigForQr(compactOf(1001)), std::nullopt);
    EXPECT_EQ(compactConfigForQr(u"vless://not json"_qs), std::nullopt);
    EXPECT_EQ(compactConfigForQr(QString()), std::nullopt);
}

TEST(ShareConfig, InboundAccountsAreRemovedOutboundsStay)
{
    const QString config = uR"({"log": {}, "inbounds": [
        {"type": "mixed", "tag": "mixed-in", "listen_port": 2334, "users": [{"username": "quorvel", "password": "s3cret"}]},
        {"type": "shadowsocks", "tag": "ss-in", "method": "aes-128-gcm", "password": "inb0und"}],
      "outbounds": [{"type": "shadowsocks", "tag": "proxy", "password": "theirs"},
                    {"type": "socks", "tag": "s", "username": "u", "password": "p"}]})"_qs;
    // The first inbound keeps its account in a users array, the second in a top-level password.
    // Both secrets must go, while outbound passwords and usernames stay.
    const QString cleaned = withoutInboundCredentials(config);
    EXPECT_FALSE(cleaned.contains(u"s3cret"_qs));
    EXPECT_FALSE(cleaned.contains(u"inb0und"_qs));
    // ordered_json keeps keys in document order, so begin() being log shows the rewrite kept the
    // top-level order.
    const auto parsed = nlohmann::ordered_json::parse(cleaned.toStdString());
    EXPECT_EQ(parsed["inbounds"][0]["listen_port"], 2334) << "the rest of the inbound stays";
    EXPECT_EQ(parsed["outbounds"][0]["password"], "theirs") << "the subscription's proxies stay whole";
    EXPECT_EQ(parsed["outbounds"][1]["username"], "u");
    EXPECT_EQ(parsed.begin().key(), "log") << "the order of the document stays";

    const QString noInbounds = u"{\"outbounds\": []}"_qs;
    EXPECT_EQ(withoutInboundCredentials(noInbounds), noInbounds) << "nothing to remove: the text as it was";
    // Text that fails to parse comes back unchanged, the same as a document without inbounds.
    EXPECT_EQ(withoutInboundCredentials(u"not json"_qs), u"not json"_qs);
}

} // namespace
} // namespace wendrake
