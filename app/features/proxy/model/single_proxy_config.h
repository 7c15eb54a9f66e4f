#pragma once

#include <QString>

#include <optional>

namespace wendrake {

// A tag holding "§hide§" names a proxy that is neither shown as a hop, shared nor followed.
bool isHiddenTag(const QString &tag);
// The tag before its first " § " mark, trimmed.
QString baseTag(const QString &tag);

// Where the extract is cut from: the profile's configuration as stored, or the full one the core
// generated for it.
struct ProxyConfigSource {
    std::optional<QString> raw;
    std::optional<QString> generated;
};

// One proxy with the proxies it connects through, as a configuration of its own (outbounds and
// endpoints only, two-space indent); none when the sources do not name it exactly once.
std::optional<QString> singleProxyConfig(const QString &tag, const QString &host, quint32 port,
                                         const ProxyConfigSource &source);

} // namespace wendrake
