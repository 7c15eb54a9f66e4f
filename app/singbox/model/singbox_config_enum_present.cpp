// Kept apart so that code that never presents does not pull in the catalogue.
#include "core/localization/translations.h"
#include "singbox/model/singbox_config_enum.h"

namespace wendrake {

namespace {

// Builds the full catalogue key from a dotted prefix and the value's last segment, for example
// "pages.settings.routing.defaultProxy." plus "balance", and returns the catalogue's text for it.
QString lookup(const Translations &t, const char *prefix, const QString &last)
{
    return t.text(QLatin1String(prefix) + last);
}

// The last key segment where it differs from the value name.
QString ipv6Segment(IPv6Mode value)
{
    // The catalogue spells these segments "preferIpv4" and "preferIpv6", while the enum names use
    // "IPv4" and "IPv6", so enumName cannot supply them.
    switch (value) {
    case IPv6Mode::ipv4Only:
        return QStringLiteral("ipv4Only");
    case IPv6Mode::preferIPv4:
        return QStringLiteral("preferIpv4");
    case IPv6Mode::preferIPv6:
        return QStringLiteral("preferIpv6");
    }
    // This is reached only for a value outside the enum. The empty segment then looks up the bare
    // prefix.
    return {};
}

} // namespace

QString present(ServiceMode value, const Translations &t)
{
    return lookup(t, "pages.settings.inbound.serviceModes.", enumName(value));
}

QString present(BalancerStrategy value, const Translations &t)
{
    return lookup(t, "pages.settings.routing.balancerStrategy.", enumName(value));
}

QString describe(BalancerStrategy value, const Translations &t)
{
    // For roundRobin the key becomes
    // "pages.settings.routing.balancerStrategy.roundRobinDescription".
    return lookup(t, "pages.settings.routing.balancerStrategy.", enumName(value) + QStringLiteral("Description"));
}

QString present(DefaultProxy value, const Translations &t)
{
    return lookup(t, "pages.settings.routing.defaultProxy.", enumName(value));
}

QString describe(DefaultProxy value, const Translations &t)
{
    return lookup(t, "pages.settings.routing.defaultProxy.", enumName(value) + QStringLiteral("Description"));
}

QString present(IPv6Mode value, const Translations &t)
{
    return lookup(t, "pages.settings.routing.ipv6Modes.", ipv6Segment(value));
}

QString describe(IPv6Mode value, const Translations &t)
{
    return lookup(t, "pages.settings.routing.ipv6Modes.", ipv6Segment(value) + QStringLiteral("Description"));
}

QString present(DomainStrategy value, const Translations &t)
{
    return lookup(t, "pages.settings.dns.domainStrategy.", enumName(value));
}

QString present(TunImplementation value, const Translations &t)
{
    return lookup(t, "pages.settings.inbound.tunImplementations.", enumName(value));
}

QString present(ChainMode value, const Translations &t)
{
    // Chain modes share the common section, so psiphon reads "common.psiphon".
    return lookup(t, "common.", enumName(value));
}

QString present(WarpTunnel value, const Translations &t)
{
    // Only auto is looked up in the catalogue; the other tunnels are product names shown as they
    // are.
    switch (value) {
    case WarpTunnel::auto_:
        return t.text(QStringLiteral("common.auto"));
    case WarpTunnel::wireguard:
        return QStringLiteral("WireGuard");
    case WarpTunnel::amneziaWg:
        return QStringLiteral("AmneziaWG");
    case WarpTunnel::masque:
        return QStringLiteral("MASQUE");
    }
    return {};
}

QString present(WarpEndpointSource value, const Translations &t)
{
    return lookup(t, "pages.settings.chain.warp.endpointSources.", enumName(value));
}

QString present(PsiphonRegion value, const Translations &t)
{
    // The country code in lower case; India alone ends in "kIn".
    const QString segment = value == PsiphonRegion::india ? QStringLiteral("kIn") : enumKey(value).toLower();
    // For unitedStates the key "US" gives "pages.settings.chain.psiphon.regions.us", and auto_
    // gives the segment "auto".
    return lookup(t, "pages.settings.chain.psiphon.regions.", segment);
}

} // namespace wendrake
