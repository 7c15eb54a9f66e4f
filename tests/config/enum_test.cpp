/*
 * Checks the enum helpers that the option types share. Each value must read back from its JSON
 * text and from its name. Each name table must end on the last declared enumerator and contain no
 * blank entries. Keys that differ from names are pinned one by one. Strict lookups give
 * std::nullopt on any other text, while the lenient readers (ipv6ModeFromKey, chainModeFromKey,
 * chainModeFromStored, proxyTypeFromJson) turn unknown text into a fixed result or the caller's
 * fallback.
 */
#include "core/model/region.h"
#include "singbox/model/log_level.h"
#include "singbox/model/singbox_config_enum.h"

#include <gtest/gtest.h>

using namespace wendrake;

namespace {

// Every value's JSON text (key, or name where there is no key) and name read back to the value.
template <typename E> void expectRoundTrips()
{
    // The loop runs over enumValues<E>(), so a newly declared enumerator is round-tripped without
    // editing this template.
    for (E value : enumValues<E>()) {
        // Failures are labelled with the enumText form, such as ServiceMode.tun, so a failing loop
        // step names its value.
        SCOPED_TRACE(enumText(value).toStdString());
        // Reading back through the text would expose two values of one type that share a JSON
        // text, because the lookup could land on only one of them.
        EXPECT_EQ(enumFromJsonText<E>(enumJsonText(value)), value);
        EXPECT_EQ(enumFromName<E>(enumName(value)), value);
    }
}

// The name table covers the enumerators exactly: the last one declared has the last name, and no
// name is left over or missing (a gap would shift every text after it).
template <typename E> void expectLastDeclared(E last, const char *name)
{
    SCOPED_TRACE(std::string(EnumTraits<E>::typeName));
    // A gap or an extra entry in the table would put a different name at the last enumerator's
    // position, so this comparison fails.
    EXPECT_EQ(enumName(last), QString::fromLatin1(name));
    // enumIndex is zero-based, so the count is the last index plus one. For example, ProxyType has
    // 32 values, which puts unknown at index 31.
    EXPECT_EQ(enumCount<E>(), std::size_t(enumIndex(last)) + 1);
    for (E value : enumValues<E>())
        EXPECT_FALSE(enumName(value).isEmpty());
}

// Covers every option enum plus LogLevel and Region, which come from their own headers.
TEST(OptionEnums, EveryValueRoundTripsByItsTexts)
{
    expectRoundTrips<ServiceMode>();
    expectRoundTrips<BalancerStrategy>();
    expectRoundTrips<DefaultProxy>();
    expectRoundTrips<IPv6Mode>();
    expectRoundTrips<DomainStrategy>();
    expectRoundTrips<SpeedTestDirection>();
    expectRoundTrips<TunImplementation>();
    expectRoundTrips<ChainStatus>();
    expectRoundTrips<ChainMode>();
    expectRoundTrips<WarpTunnel>();
    expectRoundTrips<WarpEndpointSource>();
    expectRoundTrips<PsiphonRegion>();
    expectRoundTrips<ProxyType>();
    expectRoundTrips<LogLevel>();
    expectRoundTrips<Region>();
}

// Each pair is the enumerator taken as last declared. Declaring a later one breaks the count check
// until the pair is moved to it.
TEST(OptionEnums, NameTablesMatchTheDeclarations)
{
    expectLastDeclared(ServiceMode::router, "router");
    expectLastDeclared(BalancerStrategy::stickySession, "stickySession");
    expectLastDeclared(DefaultProxy::first, "first");
    expectLastDeclared(IPv6Mode::preferIPv6, "preferIPv6");
    expectLastDeclared(DomainStrategy::ipv6Only, "ipv6Only");
    expectLastDeclared(SpeedTestDirection::both, "both");
    expectLastDeclared(TunImplementation::gvisor, "gvisor");
    expectLastDeclared(ChainStatus::unblocker, "unblocker");
    expectLastDeclared(ChainMode::profile, "profile");
    expectLastDeclared(WarpTunnel::masque, "masque");
    expectLastDeclared(WarpEndpointSource::custom, "custom");
    expectLastDeclared(PsiphonRegion::unitedStates, "unitedStates");
    expectLastDeclared(ProxyType::unknown, "unknown");
    expectLastDeclared(LogLevel::panic, "panic");
    expectLastDeclared(Region::other, "other");
}

TEST(OptionEnums, KeysThatDifferFromNames)
{
    // Covers keys unlike their names, an empty key (DomainStrategy::auto_), and one key used by
    // two types ("warp_auto" for ChainMode::warp and WarpTunnel::auto_). It also covers the
    // Type.name form of enumText, which drops the trailing underscore of auto_.
    const std::pair<QString, const char *> keys[] = {
        {enumKey(ServiceMode::tun), "vpn"},
        {enumKey(ServiceMode::systemProxy), "system-proxy"},
        {enumKey(BalancerStrategy::consistentHash), "consistent-hashing"},
        {enumKey(BalancerStrategy::stickySession), "sticky-sessions"},
        {enumKey(IPv6Mode::preferIPv4), "prefer_ipv4"},
        {enumKey(DomainStrategy::auto_), ""},
        {enumKey(DomainStrategy::ipv6Only), "ipv6_only"},
        {enumKey(ChainStatus::extraSecurity), "extra_security"},
        {enumKey(ChainMode::warp), "warp_auto"},
        {enumKey(WarpTunnel::auto_), "warp_auto"},
        {enumKey(WarpTunnel::wireguard), "warp"},
        {enumKey(WarpTunnel::amneziaWg), "warp_awg"},
        {enumKey(PsiphonRegion::auto_), "AUTO"},
        {enumKey(PsiphonRegion::india), "IN"},
        {enumKey(PsiphonRegion::unitedStates), "US"},
        {enumJsonText(TunImplementation::gvisor), "gvisor"},
        {enumJsonText(LogLevel::warn), "warn"},
        {enumName(DomainStrategy::auto_), "auto"},
        {enumText(ServiceMode::tun), "ServiceMode.tun"},
        {enumText(PsiphonRegion::auto_), "PsiphonRegion.auto"},
    };
    for (const auto &[actual, expected] : keys)
        EXPECT_EQ(actual, QString::fromLatin1(expected));

    // Fixed counts and indexes guard declaration order: inserting a ProxyType value before
    // selector moves it off 20.
    EXPECT_EQ(enumCount<PsiphonRegion>(), 32u);
    EXPECT_EQ(enumCount<ProxyType>(), 32u);
    EXPECT_EQ(enumIndex(ProxyType::mieru), 19);
    EXPECT_EQ(enumIndex(ProxyType::selector), 20);
    // enumSupportedValues joins the keys with ", " in declaration order. DomainStrategy::auto_ has
    // an empty key, which is why the text starts with a comma.
    EXPECT_EQ(enumSupportedValues<DomainStrategy>(),
              QStringLiteral(", prefer_ipv6, prefer_ipv4, ipv4_only, ipv6_only"));
}

TEST(OptionEnums, StrictLookupsMissOnOtherTexts)
{
    // Strict lookups match the exact stored text only: a name given where a key is expected
    // misses.
    EXPECT_EQ(enumFromKey<ServiceMode>(u"tun"), std::nullopt); // the name is not the key
    EXPECT_EQ(enumFromKey<BalancerStrategy>(u"round_robin"), std::nullopt);
    // The key is upper-case AUTO, so the lower-case name misses; case is not folded.
    EXPECT_EQ(enumFromKey<PsiphonRegion>(u"auto"), std::nullopt);
    // An empty key is a real key, so empty text finds auto_ rather than missing.
    EXPECT_EQ(enumFromKey<DomainStrategy>(u""), DomainStrategy::auto_);
    EXPECT_EQ(enumFromName<SpeedTestDirection>(u"sideways"), std::nullopt);
    // First match in declaration order: "warp_auto" is ChainMode's own key.
    EXPECT_EQ(enumFromKey<ChainMode>(u"warp_auto"), ChainMode::warp);
    // A number cast from outside names nothing rather than reading past the table.
    EXPECT_EQ(enumName(static_cast<ServiceMode>(9)), QString());
}

TEST(OptionEnums, LenientReadersAndFallbacks)
{
    // ipv6ModeFromKey never fails. prefer_ipv4 and prefer_ipv6 map to themselves and ipv6_only
    // reads as preferIPv6. Every other text, including upper case and empty, falls to ipv4Only.
    const std::pair<const char16_t *, IPv6Mode> ipv6[] = {
        {u"prefer_ipv4", IPv6Mode::preferIPv4},
        {u"prefer_ipv6", IPv6Mode::preferIPv6},
        {u"ipv6_only", IPv6Mode::preferIPv6},
        {u"PREFER_IPV4", IPv6Mode::ipv4Only},
        {u"", IPv6Mode::ipv4Only},
        {u"ipv4_only", IPv6Mode::ipv4Only},
    };
    for (const auto &[text, mode] : ipv6)
        EXPECT_EQ(ipv6ModeFromKey(text), mode) << QString::fromUtf16(text).toStdString();

    // chainModeFromKey takes every warp tunnel key as ChainMode::warp, plus psiphon and profile.
    // It matches case exactly and gives std::nullopt for extra_security, which is a ChainStatus
    // key, and for empty text.
    const std::pair<const char16_t *, std::optional<ChainMode>> fromKey[] = {
        {u"warp", ChainMode::warp},        {u"warp_auto", ChainMode::warp},
        {u"warp_awg", ChainMode::warp},    {u"warp_masque", ChainMode::warp},
        {u"psiphon", ChainMode::psiphon},  {u"profile", ChainMode::profile},
        {u"extra_security", std::nullopt}, {u"", std::nullopt},
        {u"Psiphon", std::nullopt},
    };
    for (const auto &[text, mode] : fromKey)
        EXPECT_EQ(chainModeFromKey(text), mode) << QString::fromUtf16(text).toStdString();

    // chainModeFromStored returns its second argument for text it does not accept. It does not
    // accept profile, even though chainModeFromKey does, so the fallback warp comes back.
    EXPECT_EQ(chainModeFromStored(u"profile", ChainMode::warp), ChainMode::warp);
    EXPECT_EQ(chainModeFromStored(u"psiphon", ChainMode::warp), ChainMode::psiphon);
    EXPECT_EQ(chainModeFromStored(u"warp", ChainMode::psiphon), ChainMode::warp);
    EXPECT_EQ(chainModeFromStored(u"warp_auto", ChainMode::psiphon), ChainMode::psiphon); // stored by name
    EXPECT_EQ(chainModeFromStored(u"", ChainMode::psiphon), ChainMode::psiphon);

    // Upper-case VLESS still reads as vless. Anything not recognised, such as the short form hy2
    // or empty text, maps to unknown instead of failing.
    EXPECT_EQ(proxyTypeFromJson(u"VLESS"), ProxyType::vless);
    EXPECT_EQ(proxyTypeFromJson(u"hysteria2"), ProxyType::hysteria2);
    EXPECT_EQ(proxyTypeFromJson(u"hy2"), ProxyType::unknown);
    EXPECT_EQ(proxyTypeFromJson(u""), ProxyType::unknown);
    // label gives display text that need not match the name or key, as xfreedom's xFragment shows.
    EXPECT_EQ(label(ProxyType::xfreedom), QStringLiteral("xFragment"));
    EXPECT_EQ(label(ProxyType::urltest), QStringLiteral("URLTest"));
    EXPECT_EQ(label(ProxyType::unknown), QStringLiteral("Unknown"));

    // Only three modes are offered, in this order; router is not among them.
    EXPECT_EQ(serviceModeChoices, (std::array{ServiceMode::proxy, ServiceMode::systemProxy, ServiceMode::tun}));
}

} // namespace
