#pragma once

#include "core/provider/provider.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <expected>
#include <string_view>
#include <vector>

namespace wendrake {

// One proxy of a profile's stored configuration.
struct ProfileProxy {
    QString tag;
    QString type;
    bool operator==(const ProfileProxy &) const = default;
};

using ProfileProxiesResult = std::expected<std::vector<ProfileProxy>, QString>;

// The proxies of a configuration text: "outbounds" then "endpoints", without groups, the
// built-in outbounds and hidden tags. Text that is not JSON gives none; JSON whose lists or
// fields have the wrong kind is an error. Reads as it goes, so large files need no document.
ProfileProxiesResult profileProxies(std::string_view text);

// The file read and parsed on a short-lived worker; a missing file gives none.
QCoro::Task<ProfileProxiesResult> readProfileProxies(QString path);
QCoro::Task<std::expected<int, QString>> readProxyCount(QString path);

// The number of proxies in a profile's stored configuration, kept while watched. An error here
// counts as 0 for its readers (proxyCountOrZero).
extern const AsyncFamilyProvider<int, QString> profileProxyCountProvider;
int proxyCountOrZero(const AsyncValue<int> &count);

} // namespace wendrake
