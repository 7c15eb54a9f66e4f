/*
 * Builds and applies a profile's override. build() turns subscription headers and the user's
 * per-profile choices into a JSON object text, and apply() later deep-merges such text into the
 * connection options. build() first pulls out the header entries it reinterprets and lets the
 * user's choices take precedence over their header forms. It then keeps only allow-listed keys
 * whose values are not empty text. The three parsing helpers turn header text into typed values,
 * or into none when the text does not fit.
 */
#include "features/profile/model/profile_override.h"

#include "core/model/optional_range.h"

#include <stdexcept>

namespace wendrake {

namespace {

using OJson = nlohmann::ordered_json;

// When the key exists, it is always removed, so the raw header form never reaches the output. The
// value is copied first because erase destroys the element. A string is returned as it stands and
// null as none. Any other value, such as a list, is returned as its JSON dump.
std::optional<QString> takeText(OJson &map, const char *key)
{
    if (!map.contains(key))
        return std::nullopt;
    OJson value = map[key];
    map.erase(key);
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return std::nullopt;
    return QString::fromStdString(value.dump());
}

OJson listJson(const QStringList &list)
{
    OJson out = OJson::array();
    for (const QString &s : list)
        out.push_back(s.toStdString());
    return out;
}

// Only null and "" count as empty. Values such as 0, false or an empty array survive build().
bool emptyText(const OJson &value)
{
    return value.is_null() || (value.is_string() && value.get<std::string>().empty());
}

// Where both sides hold an object under the same key, the two are merged key by key. Otherwise the
// overlay's value replaces the base's, so arrays are replaced whole. E.g. base {a:{x:1,y:2}} with
// overlay {a:{y:3},b:4} gives {a:{x:1,y:3},b:4}.
void mergeJson(OptionJson &base, const OptionJson &overlay)
{
    for (auto it = overlay.begin(); it != overlay.end(); ++it) {
        auto found = base.find(it.key());
        if (found != base.end() && found->is_object() && it.value().is_object())
            mergeJson(*found, it.value());
        else
            base[it.key()] = it.value();
    }
}

} // namespace

const QStringList ProfileOverride::keys{
    QStringLiteral("ipv6-mode"),          QStringLiteral("connection-test-url"), QStringLiteral("ipinfo-url"),
    QStringLiteral("direct-dns-address"), QStringLiteral("remote-dns-address"),  QStringLiteral("tls-tricks"),
    QStringLiteral("chain-status"),       QStringLiteral("extra-security"),      QStringLiteral("keep-top"),
    QStringLiteral("keep-top-quick"),     QStringLiteral("keep-top-countries"),  QStringLiteral("keep-top-pinned"),
    QStringLiteral("keep-tags")};

QString ProfileOverride::build(const std::optional<nlohmann::ordered_json> &headers,
                               const std::optional<UserOverride> &userOverride)
{
    // Missing headers, or headers that are not an object (such as an array), start from an empty
    // map.
    OJson map = headers && headers->is_object() ? *headers : OJson::object();
    const auto fragment = takeText(map, "fragment");
    const auto extraSecurity = takeText(map, "extra-security");
    const auto keepTop = takeText(map, "keep-top");
    // Header values for these three keys are discarded, so only the user's lists can set them.
    map.erase("keep-top-quick");
    map.erase("keep-top-countries");
    map.erase("keep-top-pinned");

    const UserOverride *user = userOverride ? &*userOverride : nullptr;
    // The user's extraSecurity wins. The header is consulted only when the user's value is absent
    // or names no accepted mode.
    std::optional<ChainMode> mode = extraSecurityMode(user ? user->extraSecurity : std::nullopt);
    if (!mode)
        mode = extraSecurityMode(extraSecurity);
    if (mode) {
        map["chain-status"] = "extra_security";
        map["extra-security"] = OJson{{"mode", std::string(EnumTraits<ChainMode>::keys[int(*mode)])}};
    }

    // enableFragment true writes only the switch and ignores the header's fragment. False or
    // absent falls back to the tricks parsed from the header.
    if (user && user->enableFragment == true)
        map["tls-tricks"] = OJson{{"enable-fragment", true}};
    else if (auto tricks = fragmentTricks(fragment))
        map["tls-tricks"] = *tricks;

    // keep-top is always written: the user's value first, else a valid header number, else 5.
    if (user && user->keepTop)
        map["keep-top"] = *user->keepTop;
    else if (auto header = keepTopHeader(keepTop))
        map["keep-top"] = *header;
    else
        map["keep-top"] = 5;
    // Only an explicit user false turns keep-top-quick off. Absent or true both give true.
    map["keep-top-quick"] = !(user && user->keepTopQuick == false);
    if (user && user->keepTopCountries && !user->keepTopCountries->isEmpty())
        map["keep-top-countries"] = listJson(*user->keepTopCountries);
    if (user && user->keepTopPinned && !user->keepTopPinned->isEmpty())
        map["keep-top-pinned"] = listJson(*user->keepTopPinned);
    if (user && user->keepTags && !user->keepTags->isEmpty())
        map["keep-tags"] = listJson(*user->keepTags);

    // Entries keep map order, so surviving header keys stay where they were and newly set keys
    // follow them.
    OJson out = OJson::object();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (!keys.contains(QString::fromStdString(it.key())) || emptyText(it.value()))
            continue;
        out[it.key()] = it.value();
    }
    return QString::fromStdString(out.dump());
}

OptionJson &ProfileOverride::apply(OptionJson &base, const QString &overrideJson)
{
    // Text without any brace, such as an empty string, means no override and returns base
    // untouched.
    if (!overrideJson.contains(u'{'))
        return base;
    const OptionJson overlay = OptionJson::parse(overrideJson.toStdString(), nullptr, false);
    if (overlay.is_discarded() || !overlay.is_object())
        throw std::invalid_argument("a profile override is not a JSON object");
    mergeJson(base, overlay);
    return base;
}

std::optional<int> ProfileOverride::keepTopHeader(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const int value = text->trimmed().toInt(&ok);
    // E.g. " 7 " gives 7 and "-1" gives -1, while "0", "-2" or "abc" give none.
    if (!ok || !(value > 0 || value == -1))
        return std::nullopt;
    return value;
}

std::optional<OptionJson> ProfileOverride::fragmentTricks(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    // Three comma parts are needed even when the first is not tlshello, and in that case the third
    // part is ignored. E.g. "tlshello, 10-20, 5" yields size "10-20" and sleep "5", provided
    // OptionalRange::tryParse accepts both. "10-20,5" yields none.
    QStringList parts = text->split(u',');
    for (QString &p : parts)
        p = p.trimmed();
    if (parts.size() < 3)
        return std::nullopt;
    const bool hello = parts[0].compare(u"tlshello", Qt::CaseInsensitive) == 0;
    const QString size = hello ? parts[1] : parts[0];
    const QString sleep = hello ? parts[2] : parts[1];
    if (!OptionalRange::tryParse(size) || !OptionalRange::tryParse(sleep))
        return std::nullopt;
    return OptionJson{
        {"enable-fragment", true}, {"fragment-size", size.toStdString()}, {"fragment-sleep", sleep.toStdString()}};
}

std::optional<ChainMode> ProfileOverride::extraSecurityMode(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString t = text->trimmed();
    const auto keyOf = [](ChainMode m) { return QString::fromLatin1(EnumTraits<ChainMode>::keys[int(m)]); };
    if (t == keyOf(ChainMode::psiphon))
        return ChainMode::psiphon;
    // The literal word warp is accepted besides the enum's own key for warp. Any other text,
    // including other ChainMode keys, gives none.
    if (t == keyOf(ChainMode::warp) || t == u"warp")
        return ChainMode::warp;
    return std::nullopt;
}

} // namespace wendrake
