#pragma once

#include <QString>

#include <optional>

namespace wendrake {

// A subscription link found in pasted or deep-linked text.
struct ParsedLink {
    QString name;
    QString url;
    bool operator==(const ParsedLink &) const = default;
};

class LinkParser {
public:
    // simple, else deep.
    static std::optional<ParsedLink> parse(const QString &text);
    // A plain http(s)/ftp URL; the name is its query parameter "name", or empty.
    static std::optional<ParsedLink> simple(const QString &text);
    // A deep link of our own scheme or of a known foreign client's scheme.
    static std::optional<ParsedLink> deep(const QString &text);
    // The URL with its fragment set to the name; empty when the URL does not parse.
    static QString generateSubShareLink(const QString &url, const QString &name);
};

// The text decoded as Base64 (standard or URL-safe alphabet, padding optional) when
// that gives valid UTF-8; otherwise the text unchanged. Nothing is trimmed.
QString safeDecodeBase64(const QString &text);

} // namespace wendrake
