/*
 * Recognises subscription links in pasted or deep-linked text: parse tries a plain web URL first,
 * then a deep link of the own scheme or a known client scheme, and returns the name and URL it
 * finds. Deep links take their URL and name from query parameters, or, for the own scheme, from
 * the path and fragment. safeDecodeBase64 checks the alphabet, the padding and the UTF-8 before
 * accepting a result, and falls back to the input on any failure.
 */
#include "utils/link_parser.h"

#include "utils/validators.h"

#include <QStringDecoder>
#include <QUrl>
#include <QUrlQuery>

namespace wendrake {

namespace {

const QString kOwnScheme = QStringLiteral("quorvel");

bool isForeignClientScheme(const QString &scheme)
{
    static const QStringList schemes{QStringLiteral("v2ray"), QStringLiteral("v2rayn"),    QStringLiteral("v2rayng"),
                                     QStringLiteral("clash"), QStringLiteral("clashmeta"), QStringLiteral("sing-box")};
    return schemes.contains(scheme);
}

// Absent yields nullopt and a present but empty value yields an empty string, so callers can tell
// them apart.
std::optional<QString> queryParameter(const QUrl &url, const QString &key)
{
    const QUrlQuery query(url);
    if (!query.hasQueryItem(key))
        return std::nullopt;
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

} // namespace

std::optional<ParsedLink> LinkParser::parse(const QString &text)
{
    if (auto link = simple(text))
        return link;
    return deep(text);
}

std::optional<ParsedLink> LinkParser::simple(const QString &text)
{
    if (!isUrl(text))
        return std::nullopt;
    // isUrl matched the trimmed, lower-cased text; the URL built here keeps the original case.
    const QUrl url(text.trimmed(), QUrl::TolerantMode);
    if (!url.isValid())
        return std::nullopt;
    return ParsedLink{queryParameter(url, QStringLiteral("name")).value_or(QString()),
                      url.toString(QUrl::FullyEncoded)};
}

std::optional<ParsedLink> LinkParser::deep(const QString &text)
{
    const QString trimmed = text.trimmed();
    const QUrl uri(trimmed, QUrl::TolerantMode);
    if (!uri.isValid() || uri.scheme().isEmpty())
        return std::nullopt;
    // The authority part must be there, even if empty ("quorvel:///...").
    const qsizetype colon = trimmed.indexOf(QLatin1Char(':'));
    // A scheme alone, as in "quorvel:x", parses as a valid URL, so the "//" after the first colon
    // is checked on the raw text.
    if (colon < 0 || !QStringView(trimmed).mid(colon + 1).startsWith(QLatin1String("//")))
        return std::nullopt;

    const QString scheme = uri.scheme(); // already lower-cased by QUrl
    const auto url = queryParameter(uri, QStringLiteral("url"));
    const auto name = queryParameter(uri, QStringLiteral("name"));

    if (scheme == kOwnScheme) {
        if (url) {
            // An empty "url" names nothing to import.
            if (url->isEmpty())
                return std::nullopt;
            // An empty name parameter counts as missing and the fragment is used instead; foreign
            // schemes keep the empty name.
            return ParsedLink{name && !name->isEmpty() ? *name : uri.fragment(QUrl::FullyDecoded), *url};
        }
        // The link carries the subscription URL as its path: quorvel://<action>/<url>[?query]#name.
        QString target = uri.path(QUrl::FullyEncoded).mid(1);
        if (target.isEmpty())
            return std::nullopt;
        // The deep link's query belongs to the target URL, so it is re-attached rather than
        // dropped.
        if (uri.hasQuery())
            target += QLatin1Char('?') + uri.query(QUrl::FullyEncoded);
        return ParsedLink{uri.fragment(QUrl::FullyDecoded), target};
    }
    if (isForeignClientScheme(scheme)) {
        if (!url || url->isEmpty())
            return std::nullopt;
        return ParsedLink{name.value_or(QString()), *url};
    }
    return std::nullopt;
}

QString LinkParser::generateSubShareLink(const QString &url, const QString &name)
{
    QUrl parsed(url, QUrl::TolerantMode);
    if (url.isEmpty() || !parsed.isValid())
        return QString();
    // DecodedMode takes the name as literal text, so characters such as "#" or "%" come out
    // percent-encoded.
    parsed.setFragment(name, QUrl::DecodedMode);
    return parsed.toString(QUrl::FullyEncoded);
}

QString safeDecodeBase64(const QString &text)
{
    QByteArray data;
    data.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool base64 = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' ||
                            u == '/' || u == '-' || u == '_' || u == '=';
        if (!base64)
            return text;
        // URL-safe characters map to the standard alphabet, so one decoder handles both.
        data.append(u == '-' ? '+' : u == '_' ? '/' : char(u));
    }
    // Padding only at the end, at most two, and it must complete a group of four.
    const qsizetype firstPad = data.indexOf('=');
    if (firstPad >= 0) {
        const qsizetype pads = data.size() - firstPad;
        // For example, "QQ==" passes with two pads in four characters, while "QQ=A" fails because
        // its one "=" is not at the end.
        if (pads > 2 || data.count('=') != pads || data.size() % 4 != 0)
            return text;
    } else if (data.size() % 4 == 1) {
        return text; // one character left over encodes no whole byte
    }
    auto decoded =
        QByteArray::fromBase64Encoding(data, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return text;
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString result = utf8(decoded.decoded);
    // Bytes that are not valid UTF-8 return the original text instead of a string with replacement
    // characters.
    if (utf8.hasError())
        return text;
    return result;
}

} // namespace wendrake
