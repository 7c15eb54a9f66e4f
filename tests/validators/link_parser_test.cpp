#include "utils/link_parser.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <random>

using namespace wendrake;

namespace wendrake {
void PrintTo(const ParsedLink &link, std::ostream *out)
{
    *out << "(name \"" << link.name.toStdString() << "\", url \"" << link.url.toStdString() << "\")";
}
} // namespace wendrake

namespace {

std::optional<ParsedLink> found(const char *name, const char *url)
{
    return ParsedLink{QString::fromUtf8(name), QString::fromUtf8(url)};
}

} // namespace

TEST(LinkParser, ParseTable)
{
    const std::optional<ParsedLink> none;
    struct Case {
        const char *text;
        std::optional<ParsedLink> expected;
    } cases[] = {
        // Plain URLs: written back by the URI parser; the name is the "name" parameter.
        {"https://example.com/sub?token=1&name=My%20Sub",
         found("My Sub", "https://example.com/sub?token=1&name=My%20Sub")},
        {"  HTTPS://Example.COM/Sub  ", found("", "https://example.com/Sub")},
        {"https://example.com/a b", found("", "https://example.com/a%20b")},
        {"https://example.com/sub?name=A+B", found("A+B", "https://example.com/sub?name=A+B")},
        {"ftp://files.example.org/list.txt", found("", "ftp://files.example.org/list.txt")},
        // Passes the check but is no URI: a host cannot hold spaces.
        {"http://example.com some words", none},
        // Our own scheme, URL in the path; the authority is any word.
        {"quorvel://import/https://example.com/sub?token=abc#My%20Profile",
         found("My Profile", "https://example.com/sub?token=abc")},
        {"QUORVEL://install_sub/https://example.com/s", found("", "https://example.com/s")},
        {"quorvel:///https://example.com/s#N", found("N", "https://example.com/s")},
        // Our own scheme, URL as a parameter; an empty name falls back to the fragment.
        {"quorvel://install-config?url=https%3A%2F%2Fexample.com%2Fsub%3Ft%3D1&name=Work#Ignored",
         found("Work", "https://example.com/sub?t=1")},
        {"quorvel://install-config?url=https%3A%2F%2Fexample.com%2Fsub&name=#Frag",
         found("Frag", "https://example.com/sub")},
        {"quorvel://install-config?url=https://example.com/sub", found("", "https://example.com/sub")},
        {"quorvel://import", none},
        {"quorvel://import?foo=1", none},
        {"quorvel://install-config?url=", none},
        {"quorvel:import/https://example.com/s", none},
        // Other clients' schemes: "url" required, name from "name" only.
        {"v2ray://install-config?url=https%3A%2F%2Fa.com%2Fs&name=A", found("A", "https://a.com/s")},
        {"v2rayn://install-sub?url=https://a.com/s", found("", "https://a.com/s")},
        {"v2rayng://install-config?url=https%3A%2F%2Fa.com%2Fs#Frag", found("", "https://a.com/s")},
        {"clash://install-config?url=https%3A%2F%2Fa.com%2Fclash.yaml&name=C", found("C", "https://a.com/clash.yaml")},
        {"ClashMeta://install-config?url=https%3A%2F%2Fa.com%2Fm", found("", "https://a.com/m")},
        {"sing-box://import-remote-profile?url=https%3A%2F%2Fa.com%2Fsb.json#Name", found("", "https://a.com/sb.json")},
        {"clash://install-config?name=NoUrl", none},
        {"sing-box://import-remote-profile?url=", none},
        {"clash:install-config?url=https%3A%2F%2Fa.com", none},
        // Anything else.
        {"vmess://eyJhZGQiOiIxLjIuMy40In0=", none},
        {"tg://resolve?url=https%3A%2F%2Fa.com", none},
        {"http://localhost/sub", none},
        {"", none},
        {"   ", none},
        {"not a link", none},
        {"://x", none},
        {"http://[::1/x", none},
        {"quorvel://[::1/x?url=https%3A%2F%2Fa.com", none},
        {"quorvel://%zz/https://a.com", none},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LinkParser::parse(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(LinkParser, SimpleAndDeepAreSeparate)
{
    const QString plain = QStringLiteral("https://example.com/sub?name=X");
    EXPECT_TRUE(LinkParser::simple(plain));
    EXPECT_FALSE(LinkParser::deep(plain));
    const QString deepLink = QStringLiteral("clash://install-config?url=https%3A%2F%2Fa.com");
    EXPECT_FALSE(LinkParser::simple(deepLink));
    EXPECT_TRUE(LinkParser::deep(deepLink));
}

TEST(LinkParser, MalformedInputNeverYieldsAnEmptyUrl)
{
    // Garbage built from the characters URI parsers stumble over, lone surrogates included.
    const QString alphabet = QStringLiteral("aZ09:/?#[]@%&=+.-_ ~\\\n") + QChar(0xD800) + QChar(0xDC00) + QChar(0xFFFF);
    const QString prefixes[] = {QString(), QStringLiteral("quorvel://"), QStringLiteral("clash://x?url="),
                                QStringLiteral("https://"), QStringLiteral("quorvel://a/")};
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, int(alphabet.size()) - 1);
    std::uniform_int_distribution<int> length(0, 40);
    for (int i = 0; i < 20000; ++i) {
        QString text = prefixes[i % std::size(prefixes)];
        for (int n = length(random); n > 0; --n)
            text += alphabet[pick(random)];
        if (const auto parsed = LinkParser::parse(text)) {
            ASSERT_FALSE(parsed->url.isEmpty()) << text.toStdString();
        }
        LinkParser::generateSubShareLink(text, text);
        safeDecodeBase64(text);
    }
    // A huge link is parsed, not choked on.
    const QString huge = QStringLiteral("quorvel://import/https://a.com/") + QString(2'000'000, QLatin1Char('x'));
    const auto parsed = LinkParser::parse(huge);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->url.size(), huge.size() - QStringLiteral("quorvel://import/").size());
}

TEST(LinkParser, GenerateSubShareLink)
{
    struct Case {
        const char *url;
        const char *name;
        const char *expected;
    } cases[] = {
        {"https://a.com/sub?x=1", "My Sub", "https://a.com/sub?x=1#My%20Sub"},
        {"https://a.com/sub#old", "new", "https://a.com/sub#new"},
        {"https://a.com/sub", "Über #1", "https://a.com/sub#%C3%9Cber%20%231"},
        {"https://a.com/sub#old", "", "https://a.com/sub#"},
        {"http://[::1", "x", ""},
        {"http://a b.com/", "x", ""},
        {"", "x", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LinkParser::generateSubShareLink(QString::fromUtf8(c.url), QString::fromUtf8(c.name)),
                  QString::fromUtf8(c.expected))
            << c.url;

    // What the share link carries comes back out of our own deep link.
    const QString share = LinkParser::generateSubShareLink(QStringLiteral("https://a.com/s?t=1"), u"Дом"_qs);
    EXPECT_EQ(LinkParser::parse(QStringLiteral("quorvel://import/") + share), found("Дом", "https://a.com/s?t=1"));
}

TEST(LinkParser, SafeDecodeBase64)
{
    const QByteArray body = "vmess://eyJhZGQiOiIxLjIuMy40In0=\nvless://uuid@example.com:443?security=tls#A\n";
    const QString encoded = QString::fromLatin1(body.toBase64());
    struct Case {
        QString text;
        QString expected;
    } cases[] = {
        {"aGVsbG8=", "hello"},
        {"aGVsbG8", "hello"},
        {"fn5+", "~~~"},
        {"fn5-", "~~~"},
        {"Pz8_", "???"},
        {QString::fromLatin1(QByteArray("Привет, мир").toBase64()), u"Привет, мир"_qs},
        {encoded, QString::fromUtf8(body)},
        {QString::fromLatin1(body.toBase64(QByteArray::OmitTrailingEquals)), QString::fromUtf8(body)},
        // Left as they are: not Base64, or not UTF-8 underneath.
        {"not base64!", "not base64!"},
        {"vmess://abc", "vmess://abc"},
        {"//8=", "//8="}, // FF FF
        {"7aCA", "7aCA"}, // an encoded surrogate
        {"YQ==YQ==", "YQ==YQ=="},
        {"Y", "Y"},
        {"YQ=", "YQ="},
        {"====", "===="},
        {" aGVsbG8=", " aGVsbG8="},
        {encoded + "\n", encoded + "\n"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(safeDecodeBase64(c.text), c.expected) << c.text.toStdString();
}
