#include "utils/validators.h"

#include "support/test_support.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <random>

using namespace wendrake;

namespace {

struct Case {
    QString text;
    bool valid;
};

void expectAll(bool (*validator)(const QString &), const std::vector<Case> &cases)
{
    for (const auto &c : cases)
        EXPECT_EQ(validator(c.text), c.valid) << c.text.toStdString();
}

QString withNul(const char *before, const char *after)
{
    return QString::fromUtf8(before) + QChar(0) + QString::fromUtf8(after);
}

} // namespace

TEST(Validators, IsUrl)
{
    expectAll(isUrl, {
                         {"https://example.com", true},
                         {"HTTPS://EXAMPLE.COM/Sub?Token=X", true},
                         {"  http://example.com/path?x=1  ", true},
                         {"ftp://files.example.org", true},
                         {"http://999.1.1.1", true},
                         {"http://example.com some more words", true},
                         {"http://user:pass@example.com:8080/x", true},
                         {"http://a-b.c-d.example.com:8080/x#frag", true},
                         {u"http://bücher.de"_qs, true},
                         {u"http://例子.测试"_qs, true},
                         {"http://localhost", false},
                         {"http://localhost:8080/sub", false},
                         {"http://1.2.3", false},
                         {"http://example.c", false},
                         {"http://-a.com", false},
                         {"http://a..com", false},
                         {"http://", false},
                         {"example.com", false},
                         {"mailto:a@example.com", false},
                         {"vmess://abc.example.com", false},
                         {"http://example.com/x\nsecond line", false},
                         {"", false},
                     });
}

// The production pattern is rewritten to avoid exponential backtracking; it must accept
// exactly what the ECMAScript pattern does. This is that pattern, translated literally.
TEST(Validators, IsUrlMatchesTheLiteralPattern)
{
    const QString ws =
        QStringLiteral("\\t\\n\\x{0B}\\f\\r "
                       "\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}");
    const QString host = QStringLiteral("a-z\\x{00A1}-\\x{10FFFF}0-9");
    const QString tld = QStringLiteral("a-z\\x{00A1}-\\x{10FFFF}");
    const QRegularExpression literal(
        QStringLiteral("\\A(?:(?:https?|ftp)://)(?:[^%1]+(?::[^%1]*)?@)?(?:(?:[0-9]{1,3}\\.){3}[0-9]{1,3}|"
                       "(?:(?:[%2]+-?)*[%2]+)(?:\\.(?:[%2]+-?)*[%2]+)*(?:\\.(?:[%3]{2,})))(?::[0-9]{2,5})?"
                       "(?:/[^%1]*)?#?[^\\n\\r\\x{2028}\\x{2029}]*\\z")
            .arg(ws, host, tld));
    ASSERT_TRUE(literal.isValid()) << literal.errorString().toStdString();

    // Pieces that hosts, user information, ports and their faults are made of.
    const QStringList pieces = {"a", "bc", u"é"_qs, "1", "-", ".", ".co", ":", "@", "/", "#", " ", "\n", "12", "1.2."};
    std::mt19937 random(20240105);
    std::uniform_int_distribution<int> pick(0, int(pieces.size()) - 1);
    std::uniform_int_distribution<int> length(0, 8);
    int accepted = 0;
    for (int i = 0; i < 30000; ++i) {
        QString text = i % 10 == 0 ? QString() : QStringLiteral("http://");
        for (int n = length(random); n > 0; --n)
            text += pieces[pick(random)];
        const bool expected = literal.match(text.trimmed().toLower()).hasMatch();
        ASSERT_EQ(isUrl(text), expected) << text.toStdString();
        accepted += expected;
    }
    // Both outcomes must be well represented for the comparison to mean anything.
    EXPECT_GT(accepted, 1000);
    EXPECT_LT(accepted, 29000);
}

TEST(Validators, IsUrlOnHostileInput)
{
    // Inputs that make nested quantifiers backtrack for ever; these must answer at once.
    const QString longLabel = QStringLiteral("http://") + QString(200000, QLatin1Char('a'));
    EXPECT_FALSE(isUrl(longLabel));
    EXPECT_FALSE(isUrl(longLabel + QStringLiteral("!")));
    EXPECT_FALSE(isUrl(QStringLiteral("http://") + QStringLiteral("a-").repeated(100000)));
    EXPECT_FALSE(isUrl(QStringLiteral("http://") + QStringLiteral("a.").repeated(100000)));
    EXPECT_FALSE(isUrl(QStringLiteral("http://") + QStringLiteral(":@").repeated(100000)));
    EXPECT_TRUE(isUrl(QStringLiteral("http://a.bc/") + QString(1000000, QLatin1Char('x'))));
    // A lone surrogate is no valid text: refused, not a crash.
    EXPECT_FALSE(isUrl(QStringLiteral("http://a.com/") + QChar(0xD800)));
}

TEST(Validators, Ports)
{
    expectAll(isPort, {
                          {"1", true},
                          {"80", true},
                          {"65535", true},
                          {"0", false},
                          {"065535", false},
                          {"65536", false},
                          {"80 ", false},
                          {" 80", false},
                          {"80\n", false},
                          {"8a", false},
                          {u"٨٠"_qs, false},
                          {"", false},
                      });
    expectAll(isPortOrPortRange, {
                                     {"65000", true},
                                     {"65001", false},
                                     {"65535", false},
                                     {"8000:80", true},
                                     {"1:65000", true},
                                     {"80:65001", false},
                                     {"80:", false},
                                     {":80", false},
                                     {"80-90", false},
                                     {"0", false},
                                     {"80:90\n", false},
                                 });
}

TEST(Validators, Domains)
{
    expectAll(isDomain, {
                            {"example.com", true},
                            {"a.b.co", true},
                            {"EXAMPLE.COM", true},
                            {"xn--bcher-kva.de", true},
                            {"example", false},
                            {"example.c", false},
                            {".example.com", false},
                            {"ex_ample.com", false},
                            {"example.com\n", false},
                            // Case folding must not bring non-ASCII letters in (KELVIN SIGN, LONG S).
                            {u"\u212Aa.com"_qs, false},
                            {u"\u017F.com"_qs, false},
                        });
    expectAll(isDomainSuffix, {
                                  {".example.com", true},
                                  {"co", true},
                                  {".co", true},
                                  {"under_score.com", true},
                                  {"c", false},
                                  {"example.c_m", false},
                                  {"..com", false},
                                  {"", false},
                              });
}

TEST(Validators, IsIpCidr)
{
    expectAll(isIpCidr, {
                            {"10.0.0.0/8", true},
                            {"192.168.1.1", true},
                            {"1.2.3.4/32", true},
                            {"0.0.0.0/0", true},
                            {"::/0", true},
                            {"2001:db8::1", true},
                            {"2001:db8::/128", true},
                            {"1:2:3:4:5:6:7:8", true},
                            {"::ffff:1.2.3.4/128", true},
                            {"10.0.0.0/33", false},
                            {"10.0.0.0/08", false},
                            {"10.0.0.0/", false},
                            {"300.1.1.1", false},
                            {"01.2.3.4", false},
                            {"1.2.3", false},
                            {"1.2.3.4/1/2", false},
                            {"2001:db8::/129", false},
                            {"1:2:3:4:5:6:7:8:9", false},
                            {"1:2:3:4:5:6:7", false},
                            {"1::2::3", false},
                            {":::", false},
                            {"12345::", false},
                            {"fe80::1%eth0", false},
                            {"::1/ 8", false},
                            {"", false},
                        });
}

TEST(Validators, ProcessNames)
{
    expectAll(isProcessName, {
                                 {"chrome", true},
                                 {"chrome.exe", true},
                                 {"Chrome.EXE", true},
                                 {"my app", true},
                                 {"name:with:colons", true},
                                 {"a\\b.exe", false},
                                 {"", false},
                                 // Nothing a Linux file name can hold.
                                 {"a/b", false},
                                 {withNul("a", "b"), false},
                             });
}

TEST(Validators, ProcessPaths)
{
    expectAll(isProcessPath, {
                                 {"C:\\Program Files\\App\\app.exe", true},
                                 {"c:\\app.COM", true},
                                 {"D:\\Games\\My Game\\start.bat", true},
                                 {"C:\\dir\\\\app.exe", false},
                                 {"C:\\app", false},
                                 {"C:\\app .exe", false},
                                 {"C:\\a<b\\x.exe", false},
                                 {"/usr/bin/firefox", true},
                                 {"/opt/a:b/tool", true},
                                 {"/usr//bin/x", false},
                                 {"/usr/bin/", false},
                                 {"/", false},
                                 {"relative/path", false},
                                 {withNul("/usr/bin/a", "b"), false},
                             });
}
