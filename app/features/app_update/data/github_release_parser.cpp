/*
 * Turns one release object from the code-hosting service's JSON release list into a
 * RemoteVersionEntity, or into nothing for drafts and for tags that are not versions. parse
 * matches the tag against a shared set of compiled patterns, then reads the assets, page address,
 * publish time and notes. A field of the wrong type goes to wrongField, which throws
 * ReleaseFormatError naming the tag and the field. changelog, which is also public, uses the same
 * patterns to cut the change-log section out of the Markdown notes.
 */
#include "features/app_update/data/github_release_parser.h"

#include <QRegularExpression>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace wendrake {

namespace {

// All the patterns are compiled together, once. The change-log heading pattern takes one to six
// '#', then one of a fixed set of heading words, an optional ':' and optional closing '#'.
struct ReleasePatterns {
    // "v2.1.0-dev+45" gives core "2.1.0", label "dev" and build "45". The label may also follow a
    // '.', so "2.1.0.beta" gives the label "beta".
    QRegularExpression tag{QStringLiteral(R"(^v?(\d+\.\d+\.\d+)(?:[-.]([0-9A-Za-z.-]+))?(?:\+([0-9A-Za-z.-]+))?$)")};
    QRegularExpression changelogHeading{
        QStringLiteral(R"(^(#{1,6})\s*(?:change\s*-?\s*logs?|changes|what'?s\s+new|highlights?|تغییرات)\s*:?\s*#*\s*$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption};
    QRegularExpression heading{QStringLiteral(R"(^(#{1,6})\s)")};
    QRegularExpression downloads{QStringLiteral("download"), QRegularExpression::CaseInsensitiveOption};
    QRegularExpression rule{QStringLiteral(R"(^(?:-{3,}|\*{3,}|_{3,})$)")};
    QRegularExpression comment{QStringLiteral("<!--.*?-->"), QRegularExpression::DotMatchesEverythingOption};
};

// Made once, at first use.
const ReleasePatterns &patterns()
{
    // C++ guarantees that this static is built exactly once, even when the first calls come from
    // several threads at the same time.
    static const ReleasePatterns p;
    return p;
}

// The limit is counted in QString units, that is UTF-16 code units, and applies before the
// ellipsis mark is added.
constexpr int kChangelogLimit = 4000;

// The message reads like: release [v2.1.0]: "size" is not a number. The function never returns, so
// callers stop at the bad field.
[[noreturn]] void wrongField(const QString &tag, const char *field, const char *expected)
{
    throw ReleaseFormatError(QStringLiteral("release [%1]: \"%2\" is not %3")
                                 .arg(tag, QString::fromLatin1(field), QString::fromLatin1(expected))
                                 .toStdString());
}

// A text field, or the fallback when absent or null.
QString textOr(const nlohmann::json &object, const char *key, const QString &tag, const QString &fallback)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return fallback;
    if (!it->is_string())
        wrongField(tag, key, "a text");
    return QString::fromStdString(it->get<std::string>());
}

// Unlike textOr, a missing or null field throws here just as a wrong type does.
QString requiredText(const nlohmann::json &object, const char *key, const QString &tag)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        wrongField(tag, key, "a text");
    return QString::fromStdString(it->get<std::string>());
}

// The number cut to an integer; values beyond 64 bits are held at its ends.
qint64 sizeOf(const nlohmann::json &asset, const QString &tag)
{
    // A missing or null size gives 0, and an integer above the qint64 maximum is held at the
    // maximum. Floats are truncated toward zero, so 1.9 gives 1 and -1.9 gives -1. The ±9.2e18
    // limits sit just inside the qint64 range (about 9.22e18), so the final cast cannot overflow.
    // Text, booleans and other types throw.
    const auto it = asset.find("size");
    if (it == asset.end() || it->is_null())
        return 0;
    if (it->is_number_integer())
        return it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max())
                   ? std::numeric_limits<qint64>::max()
                   : it->get<qint64>();
    if (!it->is_number_float())
        wrongField(tag, "size", "a number");
    const double d = std::trunc(it->get<double>());
    if (std::isnan(d))
        return 0;
    if (d >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (d <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
}

// Entries that are not objects, or that lack a text name or download address, are dropped without
// error. A kept entry whose size has the wrong type throws. A digest is kept only when it is text.
// The list order is preserved.
std::vector<ReleaseAsset> assetsOf(const nlohmann::json &release, const QString &tag)
{
    std::vector<ReleaseAsset> out;
    const auto it = release.find("assets");
    if (it == release.end() || it->is_null())
        return out;
    if (!it->is_array())
        wrongField(tag, "assets", "a list");
    for (const auto &element : *it) {
        if (!element.is_object())
            continue;
        const auto name = element.find("name");
        const auto address = element.find("browser_download_url");
        if (name == element.end() || !name->is_string() || address == element.end() || !address->is_string())
            continue;
        ReleaseAsset asset;
        asset.name = QString::fromStdString(name->get<std::string>());
        asset.downloadUrl = QString::fromStdString(address->get<std::string>());
        asset.size = sizeOf(element, tag);
        if (const auto digest = element.find("digest"); digest != element.end() && digest->is_string())
            asset.digest = QString::fromStdString(digest->get<std::string>());
        out.push_back(std::move(asset));
    }
    return out;
}

} // namespace

std::optional<RemoteVersionEntity> GithubReleaseParser::parse(const nlohmann::json &release)
{
    // Only a boolean true excludes the release; a missing or non-boolean draft field counts as not
    // a draft.
    if (const auto draft = release.find("draft"); draft != release.end() && draft->is_boolean() && draft->get<bool>())
        return std::nullopt;
    // The tag passed here is empty, so a tag_name that is not text throws with empty brackets in
    // the message. A missing tag gives an empty string, which fails the match and yields none.
    const QString tag = textOr(release, "tag_name", QString(), QString()).trimmed();
    const auto match = patterns().tag.match(tag);
    if (!match.hasMatch())
        return std::nullopt;
    const QString label = match.captured(2);

    RemoteVersionEntity out;
    out.version = match.captured(1);
    out.buildNumber = match.captured(3);
    out.releaseTag = tag;
    out.assets = assetsOf(release, tag);
    const auto marked = release.find("prerelease");
    // The release is a pre-release when its tag carries any label, or when it is flagged. "v2.0.0"
    // flagged true counts, and so does "v2.0.0-rc.1" whatever its flag says.
    out.preRelease = !label.isEmpty() || (marked != release.end() && marked->is_boolean() && marked->get<bool>());

    out.url = requiredText(release, "html_url", tag);
    // StrictMode rejects malformed addresses instead of repairing them. The scheme is lowercased,
    // so "HTTPS" also passes.
    const QUrl page(out.url, QUrl::StrictMode);
    const QString scheme = page.scheme().toLower();
    // The page is opened in the browser: nothing but a web address.
    if (!page.isValid() || page.host().isEmpty() || (scheme != u"https" && scheme != u"http"))
        wrongField(tag, "html_url", "an http or https address");
    const QString published = requiredText(release, "published_at", tag);
    // Text that Qt cannot read as ISO 8601 gives an invalid QDateTime, and the check below then
    // throws.
    out.publishedAt = QDateTime::fromString(published, Qt::ISODateWithMs);
    if (!out.publishedAt.isValid())
        wrongField(tag, "published_at", "an ISO 8601 time");
    // Only the exact label "dev" marks a dev build; labels such as "rc.1" or "dev.2" leave the
    // flavor at prod.
    out.flavor = label == u"dev" ? Environment::dev : Environment::prod;
    // The body is read with the real tag, so a body that is not text throws naming that tag. A
    // missing or null body becomes empty text, for which changelog returns none.
    out.changelog = changelog(textOr(release, "body", tag, QString()));
    return out;
}

std::optional<QString> GithubReleaseParser::changelog(const QString &body)
{
    const ReleasePatterns &p = patterns();
    QString text = body;
    // Kept lines are stored untrimmed, so CRLF is normalized first to keep '\r' out of the output.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // HTML comments are removed before anything else, including those that span lines. Their text
    // can then neither match a heading nor reach the output.
    text.remove(p.comment);
    const QStringList lines = text.split(u'\n');

    qsizetype start = -1;
    int level = 0;
    // The first matching heading wins, and its level is its count of '#'.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto m = p.changelogHeading.match(lines[i].trimmed());
        if (m.hasMatch()) {
            start = i;
            level = int(m.capturedLength(1));
            break;
        }
    }
    if (start < 0)
        return std::nullopt;

    QStringList taken;
    for (qsizetype i = start + 1; i < lines.size(); ++i) {
        const QString trimmed = lines[i].trimmed();
        if (const auto h = p.heading.match(trimmed); h.hasMatch()) {
            // The section ends at a heading of the same or a higher level (equal or fewer '#'), or
            // at any deeper heading that mentions "download". Under "## Changes", "### Fixes" is
            // kept, while "### Downloads" and "## Install" both end the section.
            if (h.capturedLength(1) <= level || p.downloads.match(trimmed).hasMatch())
                break;
        }
        // A horizontal rule ("---", "***", "___") or a line starting with "<table" also ends the
        // section.
        if (p.rule.match(trimmed).hasMatch() || trimmed.startsWith(QStringLiteral("<table")))
            break;
        // The original line is kept, so the indentation of nested lists survives.
        taken << lines[i];
    }
    QString out = taken.join(u'\n').trimmed();
    if (out.isEmpty())
        return std::nullopt;
    if (out.size() > kChangelogLimit) {
        // The cut falls at the last newline at or before index 4000, so no line is split. With no
        // such newline, or one only at index 0, the cut is a hard one at 4000. Trailing whitespace
        // is dropped and a blank line plus an ellipsis is appended, so the result can reach 4003
        // units.
        const qsizetype cut = out.lastIndexOf(u'\n', kChangelogLimit);
        out.truncate(cut > 0 ? cut : kChangelogLimit);
        while (!out.isEmpty() && out.back().isSpace())
            out.chop(1);
        out += QStringLiteral("\n\n\u2026");
    }
    return out;
}

} // namespace wendrake
