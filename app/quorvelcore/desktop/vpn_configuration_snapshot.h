#pragma once

// A profile's configuration made self-contained for the elevated service: the
// local files it names travel with it as named resources.

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <string>
#include <utility>
#include <vector>

namespace wendrake {

struct VpnConfigurationSnapshot {
    std::string configContent; // compact JSON, members in their original order
    // name -> bytes, in the order found; names are "<n>-<sanitised base name>"
    std::vector<std::pair<std::string, QByteArray>> resources;
};

inline constexpr qint64 kVpnSnapshotLimit = 32LL * 1024 * 1024;

// Throws std::runtime_error: unreadable or non-JSON configuration, an
// unreadable resource, resources above the limit, a local file outside
// `workingDir` (an absolute path elsewhere or any ".." is refused), or the
// client identity: anything in `workingDir`'s "grpc" folder and any "client.key".
QCoro::Task<VpnConfigurationSnapshot> snapshotVpnConfiguration(QString configPath, QString workingDir);

} // namespace wendrake
