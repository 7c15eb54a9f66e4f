/*
 * Builds the keys, content and display names of the four built-in routing rules. key() prefixes
 * the enum name with "builtin:", and of() maps a rule back by comparing its name with every key.
 * rule() fills a fresh config::Rule per value: fixed CIDR blocks, domain suffixes, or rule-set
 * addresses joined onto two base addresses taken from the WENDRAKE_* macros. present() picks the
 * translated label, and only the region label takes an argument.
 */
#include "features/route_rules/model/builtin_rule.h"

#include "core/localization/translations.h"

namespace wendrake::builtin_rule {

namespace {

// key() and of() both depend on this prefix; changing it stops stored rules from being recognised.
const QString prefix = QStringLiteral("builtin:");

// Appends each value as a UTF-8 std::string, in order, after any entries already in the field.
void addAll(google::protobuf::RepeatedPtrField<std::string> *field, const QStringList &values)
{
    for (const QString &value : values)
        field->Add(value.toStdString());
}

// Joins by plain concatenation, so the base's own trailing separator is all that divides them:
// ("a/", {"b.srs"}) gives {"a/b.srs"}.
QStringList relativeTo(const QString &base, const QStringList &paths)
{
    QStringList out;
    for (const QString &path : paths)
        out << base + path;
    return out;
}

} // namespace

QString geoRuleSetsBase()
{
    return QString::fromUtf8(WENDRAKE_GEO_RULE_SETS_URL);
}

QString geositeRuleSetsBase()
{
    return QString::fromUtf8(WENDRAKE_GEOSITE_RULE_SETS_URL);
}

// Main, operating system, its cloud, updates, the two connectivity tests, sign-in and mail,
// the two office domains, online identity, storage, browser content.
QStringList systemDirectDomainSuffixes()
{
    return {
        QStringLiteral("microsoft.com"),    QStringLiteral("windows.com"),        QStringLiteral("windows.net"),
        QStringLiteral("windowsupdate.com"), QStringLiteral("msftconnecttest.com"), QStringLiteral("msftncsi.com"),
        QStringLiteral("live.com"),         QStringLiteral("office.com"),         QStringLiteral("office.net"),
        QStringLiteral("microsoftonline.com"), QStringLiteral("onedrive.com"),     QStringLiteral("msedge.net"),
    };
}

std::optional<BuiltinRule> of(const config::Rule &rule)
{
    const QString name = QString::fromStdString(rule.name());
    // Compares exact strings against each enum value's key in declaration order; the first match
    // is returned.
    for (BuiltinRule value : enumValues<BuiltinRule>())
        if (key(value) == name)
            return value;
    // Checked only when no current key matched.
    if (name == QLatin1String("builtin:appleDirect"))
        return BuiltinRule::systemDirect;
    return std::nullopt;
}

QString key(BuiltinRule value)
{
    return prefix + enumName(value);
}

bool enabledByDefault(BuiltinRule value)
{
    // Only bypassLan and bypassRegion start enabled; systemDirect and blockAds start off.
    return value == BuiltinRule::bypassLan || value == BuiltinRule::bypassRegion;
}

config::Rule rule(BuiltinRule value)
{
    config::Rule out;
    // The name is set before the switch, so every rule built here carries its key whatever the
    // case adds.
    out.set_name(key(value).toStdString());
    switch (value) {
    case BuiltinRule::bypassLan:
        out.set_outbound(config::direct);
        // Private, loopback, link-local, multicast and unspecified IPv4 and IPv6 ranges go direct.
        addAll(out.mutable_ip_cidr(),
               {QStringLiteral("10.0.0.0/8"), QStringLiteral("172.16.0.0/12"), QStringLiteral("192.168.0.0/16"),
                QStringLiteral("127.0.0.0/8"), QStringLiteral("169.254.0.0/16"), QStringLiteral("224.0.0.0/4"),
                QStringLiteral("0.0.0.0/32"), QStringLiteral("fc00::/7"), QStringLiteral("fe80::/10"),
                QStringLiteral("::1/128"), QStringLiteral("ff00::/8"), QStringLiteral("::/128")});
        break;
    case BuiltinRule::systemDirect:
        out.set_outbound(config::direct);
        // This rule set comes from the geosite base, unlike the geo base used by the other cases.
        // The domain suffixes match on the same rule alongside it.
        addAll(out.mutable_rule_set(), {geositeRuleSetsBase() + QStringLiteral("geosite-microsoft.srs")});
        addAll(out.mutable_domain_suffix(), systemDirectDomainSuffixes());
        break;
    case BuiltinRule::blockAds:
        out.set_outbound(config::block);
        // Six block lists under "block/" send matching traffic to the block outbound.
        addAll(out.mutable_rule_set(),
               relativeTo(geoRuleSetsBase(),
                          {QStringLiteral("block/geosite-category-ads-all.srs"),
                           QStringLiteral("block/geosite-malware.srs"), QStringLiteral("block/geosite-phishing.srs"),
                           QStringLiteral("block/geosite-cryptominers.srs"), QStringLiteral("block/geoip-malware.srs"),
                           QStringLiteral("block/geoip-phishing.srs")}));
        break;
    case BuiltinRule::bypassRegion:
        out.set_outbound(config::direct);
        addAll(out.mutable_rule_set(),
               relativeTo(geoRuleSetsBase(), {QStringLiteral("country/geosite-{region}.srs"),
                                              QStringLiteral("country/geoip-{region}.srs")}));
        break;
    }
    return out;
}

QString present(BuiltinRule value, const Translations &t, Region region)
{
    switch (value) {
    case BuiltinRule::bypassLan:
        return t.text(QStringLiteral("pages.settings.routing.builtinRules.bypassLan"));
    case BuiltinRule::systemDirect:
        return t.text(QStringLiteral("pages.settings.routing.builtinRules.systemDirect.microsoft"));
    case BuiltinRule::blockAds:
        return t.text(QStringLiteral("pages.settings.routing.builtinRules.blockAds"));
    case BuiltinRule::bypassRegion:
        return t.text(QStringLiteral("pages.settings.routing.builtinRules.bypassRegion"),
                      {{QStringLiteral("region"), presentName(region, t)}});
    }
    // Reached only for a value outside the four enumerators; it returns an empty string.
    return {};
}

} // namespace wendrake::builtin_rule
