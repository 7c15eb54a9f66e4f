/*
 * Converts stored or exchanged text into the option enums and maps proxy types to English display
 * labels, relying on the EnumTraits name and key tables from the header.
 */
#include "singbox/model/singbox_config_enum.h"

#include <QHash>

namespace wendrake {

IPv6Mode ipv6ModeFromKey(QStringView key)
{
    if (key == QLatin1String("prefer_ipv4"))
        return IPv6Mode::preferIPv4;
    // IPv6Mode has no IPv6-only value, so the "ipv6_only" key also lands on preferIPv6.
    if (key == QLatin1String("prefer_ipv6") || key == QLatin1String("ipv6_only"))
        return IPv6Mode::preferIPv6;
    return IPv6Mode::ipv4Only;
}

std::optional<ChainMode> chainModeFromKey(QStringView key)
{
    // Every WarpTunnel key, such as "warp_awg" or "warp_masque", counts as the warp hop mode. This
    // check comes first, so "warp_auto", which is also ChainMode's own warp key, takes this branch
    // too.
    if (enumFromKey<WarpTunnel>(key))
        return ChainMode::warp;
    return enumFromKey<ChainMode>(key);
}

ChainMode chainModeFromStored(QStringView name, ChainMode fallback)
{
    const auto mode = enumFromName<ChainMode>(name);
    // A name such as "profile", or one that names no enumerator, yields the fallback either way.
    if (mode == ChainMode::psiphon || mode == ChainMode::warp)
        return *mode;
    return fallback;
}

ProxyType proxyTypeFromJson(QStringView text)
{
    // The table is built once, on the first call, from the enum's names, which are all lower case.
    // Lower-casing the input therefore makes the match case-insensitive: "VLESS" finds vless.
    static const QHash<QString, ProxyType> byName = [] {
        QHash<QString, ProxyType> table;
        for (ProxyType type : enumValues<ProxyType>())
            table.insert(enumName(type), type);
        return table;
    }();
    return byName.value(text.toString().toLower(), ProxyType::unknown);
}

QString label(ProxyType type)
{
    // The array is indexed by enumerator position, so its order must follow ProxyType exactly, and
    // its size is tied to the enum's count.
    static constexpr std::array<const char *, enumCount<ProxyType>()> labels{
        "Direct", "Block",     "DNS",       "SOCKS",     "HTTP",         "Shadowsocks", "VMess",     "Trojan",
        "Naive",  "WireGuard", "AWG",       "Hysteria",  "Tor",          "SSH",         "ShadowTLS", "ShadowsocksR",
        "VLESS",  "TUIC",      "Hysteria2", "Mieru",     "Selector",     "URLTest",     "Balancer",  "Warp",
        "xVLESS", "xVMess",    "xTrojan",   "xFragment", "xShadowsocks", "xSocks",      "Invalid",   "Unknown"};
    const auto i = static_cast<std::size_t>(type);
    // A value cast from outside the enum's range gives an empty label instead of reading past the
    // array.
    return i < labels.size() ? QString::fromLatin1(labels[i]) : QString();
}

} // namespace wendrake
