#include "utils/validators.h"

#include <QRegularExpression>
#include <QStringList>

namespace wendrake {

namespace {

// The patterns are ECMAScript regular expressions; PCRE differs in a few places,
// so the translations below keep the ECMAScript meaning:
// - "$" also matches before a final line feed in PCRE: every pattern ends in \z;
// - "\s" is ECMAScript's Unicode white space, spelled out;
// - "." stops only at ECMAScript's line terminators;
// - the case-insensitive flag is not used: PCRE would fold non-ASCII letters such as
//   U+212A KELVIN SIGN onto [a-z], and the classes already hold both cases;
// - "\uffff" as the top of a range covers supplementary characters too, which are
//   surrogate pairs (code units up to \uffff) to ECMAScript.
#define WS                                                                                                             \
    "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}"
#define LINE_TERMINATORS "\\n\\r\\x{2028}\\x{2029}"
#define HOST_CHARS "a-z\\x{00A1}-\\x{10FFFF}0-9"
#define TLD_CHARS "a-z\\x{00A1}-\\x{10FFFF}"
#define WIN_RESERVED "<>:\"\\\\/|?*"
#define WIN_EXTENSION "(?:[eE][xX][eE]|[bB][aA][tT]|[cC][mM][dD]|[cC][oO][mM])"
#define WIN_FILE_NAME "[^" WIN_RESERVED "]+(?<![" WS ".])\\." WIN_EXTENSION

bool matches(const QRegularExpression &re, const QString &text)
{
    return re.match(text).hasMatch();
}

} // namespace

bool isUrl(const QString &text)
{
    // Same language as the ECMAScript pattern
    //   ^(?:(?:https?|ftp):\/\/)(?:\S+(?::\S*)?@)?(?:<ipv4>|<label>(?:\.<label>)*(?:\.<tld>{2,}))
    //   (?::\d{2,5})?(?:\/[^\s]*)?#?.*$
    // rewritten without nested quantifiers, which backtrack exponentially on a long
    // label: "(?:[x]+-?)*[x]+" is "[x]+(?:-[x]+)*"; "\S+(?::\S*)?@" is "\S+@"; and port,
    // path and "#" are all swallowed by the final ".*", as are TLD letters past two.
    static const QRegularExpression re(QStringLiteral("\\A(?:https?|ftp)://(?:[^" WS "]+@)?"
                                                      "(?:(?:[0-9]{1,3}\\.){3}[0-9]{1,3}"
                                                      "|[" HOST_CHARS "]++(?:-[" HOST_CHARS "]++)*+(?:\\.[" HOST_CHARS
                                                      "]++(?:-[" HOST_CHARS "]++)*+)*"
                                                      "\\.[" TLD_CHARS "]{2})"
                                                      "[^" LINE_TERMINATORS "]*\\z"));
    return matches(re, text.trimmed().toLower());
}

bool isPort(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(
        "\\A(?:[1-9][0-9]{0,3}|[1-5][0-9]{4}|6[0-4][0-9]{3}|65[0-4][0-9]{2}|655[0-2][0-9]|6553[0-5])\\z"));
    return matches(re, text);
}

bool isPortOrPortRange(const QString &text)
{
#define PORT_UP_TO_65000 "(?:65000|6[0-4][0-9]{3}|[1-5][0-9]{4}|[1-9][0-9]{0,3})"
    static const QRegularExpression re(QStringLiteral("\\A" PORT_UP_TO_65000 "(?::" PORT_UP_TO_65000 ")?\\z"));
#undef PORT_UP_TO_65000
    return matches(re, text);
}

bool isDomain(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("\\A(?:[a-zA-Z0-9\\-]+\\.)+[a-zA-Z0-9\\-]{2,}\\z"));
    return matches(re, text);
}

bool isDomainSuffix(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("\\A\\.?(?:[a-zA-Z0-9\\-_]+\\.)*[a-zA-Z0-9\\-]{2,}\\z"));
    return matches(re, text);
}

bool isIpv4Address(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        // No leading zeros: the core's address parser refuses them, and some readers take them as octal.
        if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part.front() == QLatin1Char('0')))
            return false;
        int value = 0;
        for (QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
            value = value * 10 + (c.unicode() - '0');
        }
        if (value > 255)
            return false;
    }
    return true;
}

bool isIpv6Address(const QString &text)
{
    if (text.isEmpty())
        return false;
    const qsizetype wildcard = text.indexOf(QLatin1String("::"));
    if (wildcard >= 0 && text.indexOf(QLatin1String("::"), wildcard + 1) >= 0)
        return false; // a second "::" (":::" included)

    auto countGroups = [](const QString &side, bool allowIpv4Tail, int &groups) {
        groups = 0;
        if (side.isEmpty())
            return true;
        const QStringList parts = side.split(QLatin1Char(':'));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const QString &part = parts[i];
            if (allowIpv4Tail && i == parts.size() - 1 && part.contains(QLatin1Char('.'))) {
                if (!isIpv4Address(part))
                    return false;
                groups += 2;
                continue;
            }
            if (part.isEmpty() || part.size() > 4)
                return false;
            for (QChar c : part) {
                const char16_t u = c.unicode();
                if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
                    return false;
            }
            groups += 1;
        }
        return true;
    };

    int head = 0;
    int tail = 0;
    if (wildcard < 0)
        return countGroups(text, true, head) && head == 8;
    // "::" stands for at least one zero group.
    return countGroups(text.left(wildcard), false, head) && countGroups(text.mid(wildcard + 2), true, tail) &&
           head + tail <= 7;
}

bool isIpCidr(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() >= 3)
        return false;
    const bool v6 = parts[0].contains(QLatin1Char(':'));
    if (!(v6 ? isIpv6Address(parts[0]) : isIpv4Address(parts[0])))
        return false;
    if (parts.size() == 1)
        return true;
    static const QRegularExpression prefix(QStringLiteral("\\A(?:0|[1-9][0-9]{0,2})\\z"));
    if (!matches(prefix, parts[1]))
        return false;
    return parts[1].toInt() <= (v6 ? 128 : 32);
}

bool isProcessName(const QString &text)
{
    static const QRegularExpression windowsTest(QStringLiteral("\\A" WIN_FILE_NAME "\\z"));
    static const QRegularExpression linuxTest(QStringLiteral("\\A[^\\\\]+\\z"));
    static const QRegularExpression macosTest(QStringLiteral("\\A[^\\\\:]+\\z"));
#ifdef Q_OS_LINUX
    // No file name here can hold these; the macOS test alone would admit "/".
    if (text.contains(QChar(0)) || text.contains(QLatin1Char('/')))
        return false;
#endif
    return matches(windowsTest, text) || matches(linuxTest, text) || matches(macosTest, text);
}

bool isProcessPath(const QString &text)
{
    static const QRegularExpression windowsTest(
        QStringLiteral("\\A[a-zA-Z]:\\\\(?:[^" WIN_RESERVED "]*(?<!\\\\)\\\\)*" WIN_FILE_NAME "\\z"));
    static const QRegularExpression linuxTest(QStringLiteral("\\A/(?:[^/]*(?<!/)/)*[^/]+\\z"));
    static const QRegularExpression macosTest(QStringLiteral("\\A/(?:[^/:]*(?<!/)/)*[^/:]+\\z"));
#ifdef Q_OS_LINUX
    if (text.contains(QChar(0)))
        return false;
#endif
    return matches(windowsTest, text) || matches(linuxTest, text) || matches(macosTest, text);
}

} // namespace wendrake
