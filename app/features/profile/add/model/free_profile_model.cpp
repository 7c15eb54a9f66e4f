/*
 * Reads and writes the free-profile list in JSON with nlohmann. The local helpers throw
 * std::runtime_error naming the key when a key is missing or of the wrong kind, so one malformed
 * profile fails the whole list. toJson writes ordered_json, keeping the keys in insertion order.
 * freeProfileLinkAccepted and freeProfileUserOverride turn a parsed profile into what the add flow
 * accepts and sends.
 */
#include "free_profile_model.h"

#include <QUrl>

#include <stdexcept>

namespace wendrake {

namespace {

// A key that is present with a null value is returned as it is; the caller's kind check then
// rejects it.
const nlohmann::json &member(const nlohmann::json &object, const char *key)
{
    if (!object.is_object())
        throw std::runtime_error(std::string("an object was expected around \"") + key + "\"");
    const auto found = object.find(key);
    if (found == object.end())
        throw std::runtime_error(std::string("missing key \"") + key + "\"");
    return *found;
}

QString text(const nlohmann::json &object, const char *key)
{
    const auto &value = member(object, key);
    if (!value.is_string())
        throw std::runtime_error(std::string("\"") + key + "\" is not a text");
    // The bytes are read as UTF-8 into a QString.
    return QString::fromStdString(value.get<std::string>());
}

QStringList textsOf(const nlohmann::json &value, const char *key)
{
    // A list must hold only texts; an empty list passes and gives an empty QStringList.
    if (!value.is_array())
        throw std::runtime_error(std::string("\"") + key + "\" is not a list");
    QStringList out;
    for (const auto &item : value) {
        if (!item.is_string())
            throw std::runtime_error(std::string("\"") + key + "\" holds a value that is not a text");
        out << QString::fromStdString(item.get<std::string>());
    }
    return out;
}

QStringList texts(const nlohmann::json &object, const char *key)
{
    return textsOf(member(object, key), key);
}

nlohmann::ordered_json jsonList(const QStringList &list)
{
    // Starting from array() makes an empty list serialize as [] rather than null.
    auto out = nlohmann::ordered_json::array();
    for (const QString &s : list)
        out.push_back(s.toStdString());
    return out;
}

} // namespace

StringByLocale StringByLocale::fromJson(const nlohmann::json &object)
{
    // Both "en" and "fa" are required; a missing locale fails the whole profile.
    return StringByLocale{text(object, "en"), text(object, "fa")};
}

nlohmann::ordered_json StringByLocale::toJson() const
{
    return {{"en", en.toStdString()}, {"fa", fa.toStdString()}};
}

ListOfStringByLocale ListOfStringByLocale::fromJson(const nlohmann::json &object)
{
    return ListOfStringByLocale{texts(object, "en"), texts(object, "fa")};
}

nlohmann::ordered_json ListOfStringByLocale::toJson() const
{
    return {{"en", jsonList(en)}, {"fa", jsonList(fa)}};
}

FreeProfile FreeProfile::fromJson(const nlohmann::json &object)
{
    FreeProfile p;
    p.region = texts(object, "region");
    p.title = StringByLocale::fromJson(member(object, "title"));
    p.sublink = text(object, "sublink");
    p.tags = ListOfStringByLocale::fromJson(member(object, "tags"));
    p.consent = StringByLocale::fromJson(member(object, "consent"));
    // needed_features is the only optional field. Missing or null leaves neededFeatures unset, but
    // a present value must be a list of texts.
    if (const auto found = object.find("needed_features"); found != object.end() && !found->is_null())
        p.neededFeatures = textsOf(*found, "needed_features");
    return p;
}

nlohmann::ordered_json FreeProfile::toJson() const
{
    nlohmann::ordered_json out;
    out["region"] = jsonList(region);
    out["title"] = title.toJson();
    out["sublink"] = sublink.toStdString();
    out["tags"] = tags.toJson();
    out["consent"] = consent.toJson();
    // Writing null for an unset list keeps "no list" apart from an empty list when the JSON is
    // read back.
    out["needed_features"] = neededFeatures ? jsonList(*neededFeatures) : nlohmann::ordered_json(nullptr);
    return out;
}

bool FreeProfile::needs(const char *feature) const
{
    // With no list, every feature counts as not needed.
    return neededFeatures && neededFeatures->contains(QLatin1String(feature));
}

FreeProfilesModel FreeProfilesModel::fromJson(const nlohmann::json &object)
{
    const auto &list = member(object, "profiles");
    if (!list.is_array())
        throw std::runtime_error("\"profiles\" is not a list");
    FreeProfilesModel model;
    // Entries are parsed in order, and the first bad one throws, which discards the others.
    for (const auto &entry : list)
        model.profiles.push_back(FreeProfile::fromJson(entry));
    return model;
}

nlohmann::ordered_json FreeProfilesModel::toJson() const
{
    auto list = nlohmann::ordered_json::array();
    for (const FreeProfile &p : profiles)
        list.push_back(p.toJson());
    return {{"profiles", list}};
}

bool freeProfileLinkAccepted(const QString &sublink)
{
    // The link is trimmed before parsing in strict mode.
    const QUrl url(sublink.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Only http or https, in any letter case, with a non-empty host passes. A link without a host,
    // or with another scheme such as file, fails.
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

UserOverride freeProfileUserOverride(const FreeProfile &profile, bool persian)
{
    UserOverride o;
    o.name = profile.title.of(persian);
    o.isAutoUpdateDisable = false;
    // Free profiles always update automatically every 12 hours.
    o.updateInterval = 12;
    // When both are needed, Psiphon wins over Warp.
    if (profile.needs("psiphon_over_proxies"))
        o.extraSecurity = QStringLiteral("psiphon");
    else if (profile.needs("warp_over_proxies"))
        o.extraSecurity = QStringLiteral("warp");
    // Fragment is set only when the profile has a feature list, so with no list the override's own
    // default stays.
    if (profile.neededFeatures)
        o.enableFragment = profile.needs("fragment");
    o.adminPreference = UserAdminPreference::unset;
    return o;
}

} // namespace wendrake
