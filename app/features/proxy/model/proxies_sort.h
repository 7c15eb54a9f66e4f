#pragma once

#include "core/model/enum_traits.h"

#include <QString>

namespace wendrake {

class Translations;

// The order of the proxies page, stored by name under "proxies_sort_mode".
enum class ProxiesSort { unsorted, name, delay, usage, upload, download };
// How a row shows its delay, stored by name under "proxies_ping_style".
enum class ProxyPingStyle { number, signal };

template <> struct EnumTraits<ProxiesSort> {
    static constexpr std::string_view typeName = "ProxiesSort";
    static constexpr std::array<std::string_view, 6> names{"unsorted", "name", "delay", "usage", "upload", "download"};
};
template <> struct EnumTraits<ProxyPingStyle> {
    static constexpr std::string_view typeName = "ProxyPingStyle";
    static constexpr std::array<std::string_view, 2> names{"number", "signal"};
};

QString present(ProxiesSort sort, const Translations &t);

} // namespace wendrake
