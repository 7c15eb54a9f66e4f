/*
 * Reads, writes, migrates and prints the user's per-profile override. Stored text goes through
 * fromStr(), which parses the JSON and requires an object. It then runs migrate() in place to
 * bring older layouts to currentVersion, and hands the result to fromJson(). fromJson() reads each
 * field through FieldReader, which treats absent and null alike as none. FieldReader records only
 * the first type or range error but keeps reading, so fromJson() checks that error once at the
 * end. toJson(), toString() and qHash() each cover the same twelve fields.
 */
#include "features/profile/model/user_override.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>
#include <limits>

namespace wendrake {

namespace {

using json = nlohmann::json;

QString fromUtf8(const std::string &s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::string utf8(const QString &s)
{
    return s.toStdString();
}

// Produces text such as "user override: [keepTop] holds a string" from the json type name.
QString wrongType(const char *key, const json &value)
{
    return QStringLiteral("user override: [%1] holds a %2").arg(QLatin1String(key), QLatin1String(value.type_name()));
}

// Reads one key of the object: absent and null both give none.
class FieldReader {
public:
    // Holds a reference to the object, so the reader must not outlive it.
    explicit FieldReader(const json &object) : m_object(object) {}

    // The first failure met, or none. Later failures never overwrite it.
    const std::optional<QString> &error() const { return m_error; }

    std::optional<QString> text(const char *key)
    {
        const json *v = find(key);
        if (!v)
            return std::nullopt;
        if (!v->is_string())
            return fail<QString>(key, *v);
        return fromUtf8(v->get_ref<const std::string &>());
    }
    std::optional<bool> flag(const char *key)
    {
        const json *v = find(key);
        if (!v)
            return std::nullopt;
        if (!v->is_boolean())
            return fail<bool>(key, *v);
        return v->get<bool>();
    }
    // A number, truncated toward zero; one that an int cannot hold is refused, not wrapped.
    std::optional<int> integer(const char *key)
    {
        const json *v = find(key);
        if (!v)
            return std::nullopt;
        if (!v->is_number())
            return fail<int>(key, *v);
        // Only floats are checked for finiteness. NaN or infinity fails as a wrong type, while 2.9
        // truncates to 2 and -2.9 to -2. Integers are widened to double before the range check.
        const double d = v->is_number_float() ? v->get<double>() : 0.0;
        if (v->is_number_float() && !std::isfinite(d))
            return fail<int>(key, *v);
        const double truncated = v->is_number_float()      ? std::trunc(d)
                                 : v->is_number_unsigned() ? double(v->get<std::uint64_t>())
                                                           : double(v->get<std::int64_t>());
        // E.g. 3000000000 is above the int maximum, so it gives none and records an out-of-range
        // message.
        if (truncated < double(std::numeric_limits<int>::min()) ||
            truncated > double(std::numeric_limits<int>::max())) {
            if (!m_error)
                m_error = QStringLiteral("user override: [%1] is out of range").arg(QLatin1String(key));
            return std::nullopt;
        }
        return int(truncated);
    }
    std::optional<QStringList> texts(const char *key)
    {
        const json *v = find(key);
        if (!v)
            return std::nullopt;
        if (!v->is_array())
            return fail<QStringList>(key, *v);
        QStringList out;
        out.reserve(qsizetype(v->size()));
        // A single non-string element fails the whole list, so ["a", 1] gives none rather than
        // ["a"].
        for (const json &element : *v) {
            if (!element.is_string())
                return fail<QStringList>(key, element);
            out << fromUtf8(element.get_ref<const std::string &>());
        }
        return out;
    }

private:
    const json *find(const char *key) const
    {
        const auto it = m_object.find(key);
        // Null counts as absent, which is how the null that toJson() writes for an empty optional
        // reads back as none.
        if (it == m_object.end() || it->is_null())
            return nullptr;
        return &*it;
    }
    template <typename T> std::optional<T> fail(const char *key, const json &value)
    {
        if (!m_error)
            m_error = wrongType(key, value);
        return std::nullopt;
    }

    const json &m_object;
    std::optional<QString> m_error;
};

// This generic form serves int and bool. The QString and QStringList overloads below are better
// matches for those types and write UTF-8 strings and arrays.
template <typename T> json orNull(const std::optional<T> &v)
{
    return v ? json(*v) : json(nullptr);
}
json orNull(const std::optional<QString> &v)
{
    return v ? json(utf8(*v)) : json(nullptr);
}
json orNull(const std::optional<QStringList> &v)
{
    if (!v)
        return nullptr;
    json array = json::array();
    for (const QString &s : *v)
        array.push_back(utf8(s));
    return array;
}

// Prints none as null for the toString() line. A present text is shown bare, without quotes.
QString show(const std::optional<QString> &v)
{
    return v ? *v : QStringLiteral("null");
}
template <typename T> QString show(const std::optional<T> &v)
{
    if (!v)
        return QStringLiteral("null");
    if constexpr (std::is_same_v<T, bool>)
        return *v ? QStringLiteral("true") : QStringLiteral("false");
    else
        return QString::number(*v);
}
QString show(const std::optional<QStringList> &v)
{
    return v ? u'[' + v->join(QStringLiteral(", ")) + u']' : QStringLiteral("null");
}

} // namespace

QString userAdminPreferenceName(UserAdminPreference value)
{
    // unset breaks out of the switch to share the fallback return. That return also covers any
    // value outside the three enumerators.
    switch (value) {
    case UserAdminPreference::unset:
        break;
    case UserAdminPreference::preferAdmin:
        return QStringLiteral("preferAdmin");
    case UserAdminPreference::preferNoAdmin:
        return QStringLiteral("preferNoAdmin");
    }
    return QStringLiteral("unset");
}

std::optional<UserAdminPreference> userAdminPreferenceFromName(const QString &name)
{
    // Matches by comparing against each written name, so exactly the three words are accepted,
    // case-sensitively.
    for (auto v : {UserAdminPreference::unset, UserAdminPreference::preferAdmin, UserAdminPreference::preferNoAdmin})
        if (userAdminPreferenceName(v) == name)
            return v;
    return std::nullopt;
}

// The keys and their order here define the stored layout that migrate() and fromJson() read back.
nlohmann::ordered_json UserOverride::toJson() const
{
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    o["version"] = version;
    o["name"] = orNull(name);
    o["isAutoUpdateDisable"] = isAutoUpdateDisable;
    o["updateInterval"] = orNull(updateInterval);
    o["extraSecurity"] = orNull(extraSecurity);
    o["enableFragment"] = orNull(enableFragment);
    o["keepTop"] = orNull(keepTop);
    o["keepTopQuick"] = orNull(keepTopQuick);
    o["keepTopCountries"] = orNull(keepTopCountries);
    o["keepTopPinned"] = orNull(keepTopPinned);
    o["keepTags"] = orNull(keepTags);
    o["adminPreference"] = utf8(userAdminPreferenceName(adminPreference));
    return o;
}

QString UserOverride::toStr() const
{
    // Compact dump. The replace handler substitutes invalid UTF-8 instead of throwing.
    return fromUtf8(toJson().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

std::expected<void, QString> UserOverride::migrate(nlohmann::json &object)
{
    // A missing or null version counts as 1, so an unversioned object gets the pre-2 rewrite. A
    // non-integer version, such as 2.5 or "2", fails the whole migration.
    std::int64_t stored = 1;
    if (const auto it = object.find("version"); it != object.end() && !it->is_null()) {
        if (!it->is_number_integer())
            return std::unexpected(wrongType("version", *it));
        // Positive numbers arrive unsigned; one beyond int64 is simply newer than any version.
        stored = it->is_number_unsigned() ? std::int64_t(std::min<std::uint64_t>(
                                                it->get<std::uint64_t>(), std::numeric_limits<std::int64_t>::max()))
                                          : it->get<std::int64_t>();
    }
    // Both old keys are erased whatever they hold, and a non-boolean counts as off. When both are
    // off, any existing extraSecurity is left as it is.
    if (stored < 2) {
        // Before version 2 the chain hop was two switches; psiphon is looked at last, so it wins.
        for (const auto &[key, mode] : {std::pair{"enableWarp", "warp"}, std::pair{"enablePsiphon", "psiphon"}}) {
            const auto it = object.find(key);
            if (it == object.end())
                continue;
            const bool on = it->is_boolean() && it->get<bool>();
            object.erase(it);
            if (on)
                object["extraSecurity"] = mode;
        }
    }
    // Only a missing or null adminPreference becomes "unset". Any other value is kept for
    // fromJson() to validate.
    if (const auto it = object.find("adminPreference"); it == object.end() || it->is_null())
        object["adminPreference"] = "unset";
    // Every object is stamped with currentVersion, including one written by a newer version, so a
    // read through fromStr() sees currentVersion.
    object["version"] = currentVersion;
    return {};
}

std::expected<UserOverride, QString> UserOverride::fromJson(const nlohmann::json &object)
{
    if (!object.is_object())
        return std::unexpected(
            QStringLiteral("user override: not a JSON object but a %1").arg(QLatin1String(object.type_name())));
    FieldReader r(object);
    UserOverride o;
    // Only version and isAutoUpdateDisable get defaults. Every other optional stays none when
    // absent or null.
    o.version = r.integer("version").value_or(currentVersion);
    o.name = r.text("name");
    o.isAutoUpdateDisable = r.flag("isAutoUpdateDisable").value_or(false);
    o.updateInterval = r.integer("updateInterval");
    o.extraSecurity = r.text("extraSecurity");
    o.enableFragment = r.flag("enableFragment");
    o.keepTop = r.integer("keepTop");
    o.keepTopQuick = r.flag("keepTopQuick");
    o.keepTopCountries = r.texts("keepTopCountries");
    o.keepTopPinned = r.texts("keepTopPinned");
    o.keepTags = r.texts("keepTags");
    // If an earlier field has already failed, an unknown word is not reported here; that earlier
    // error is returned below instead.
    if (const auto word = r.text("adminPreference")) {
        const auto preference = userAdminPreferenceFromName(*word);
        if (!preference && !r.error())
            return std::unexpected(QStringLiteral("user override: unknown adminPreference [%1]").arg(*word));
        o.adminPreference = preference.value_or(UserAdminPreference::unset);
    }
    if (r.error())
        return std::unexpected(*r.error());
    return o;
}

std::expected<std::optional<UserOverride>, QString> UserOverride::fromStr(const std::optional<QString> &text)
{
    if (!text)
        return std::optional<UserOverride>{};
    // Parses without exceptions. Malformed text comes back discarded and is reported as not JSON.
    json object = json::parse(text->toStdString(), nullptr, false);
    if (object.is_discarded())
        return std::unexpected(QStringLiteral("user override: not JSON"));
    if (!object.is_object())
        return std::unexpected(
            QStringLiteral("user override: not a JSON object but a %1").arg(QLatin1String(object.type_name())));
    if (auto migrated = migrate(object); !migrated)
        return std::unexpected(migrated.error());
    auto read = fromJson(object);
    if (!read)
        return std::unexpected(read.error());
    return std::optional<UserOverride>(std::move(*read));
}

QString UserOverride::toString() const
{
    return QStringLiteral("UserOverride(version: %1, name: %2, isAutoUpdateDisable: %3, updateInterval: %4, "
                          "extraSecurity: %5, enableFragment: %6, keepTop: %7, keepTopQuick: %8, "
                          "keepTopCountries: %9, keepTopPinned: %10, keepTags: %11, adminPreference: %12)")
        .arg(QString::number(version), show(name),
             isAutoUpdateDisable ? QStringLiteral("true") : QStringLiteral("false"), show(updateInterval),
             show(extraSecurity), show(enableFragment), show(keepTop), show(keepTopQuick), show(keepTopCountries))
        .arg(show(keepTopPinned), show(keepTags),
             QStringLiteral("UserAdminPreference.") + userAdminPreferenceName(adminPreference));
}

size_t qHash(const UserOverride &v, size_t seed)
{
    const auto opt = [](const auto &o) {
        using ::qHash;
        // An empty optional hashes to a fixed constant, so none still contributes a value to
        // qHashMulti. A present value uses its own qHash.
        return o ? qHash(*o) : size_t(0x9e3779b9u);
    };
    return qHashMulti(seed, v.version, opt(v.name), v.isAutoUpdateDisable, opt(v.updateInterval), opt(v.extraSecurity),
                      opt(v.enableFragment), opt(v.keepTop), opt(v.keepTopQuick), opt(v.keepTopCountries),
                      opt(v.keepTopPinned), opt(v.keepTags), int(v.adminPreference));
}

} // namespace wendrake
