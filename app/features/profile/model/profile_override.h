#pragma once

#include "features/profile/model/user_override.h"
#include "singbox/model/option_json.h"
#include "singbox/model/singbox_config_enum.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace wendrake {

// The overlay that a profile's subscription headers and the user's per-profile choices lay over the
// connection options. Only the thirteen keys below ever appear in it.
struct ProfileOverride {
    static const QStringList keys;

    // The override's JSON object text: surviving header entries first, then the keys in the order
    // they are set. `headers` is a header map (name to text or list of texts).
    static QString build(const std::optional<nlohmann::ordered_json> &headers,
                         const std::optional<UserOverride> &userOverride);

    // Deep-merges the override into `base` and returns it. Throws std::invalid_argument when the text
    // holds a "{" but is not a JSON object.
    static OptionJson &apply(OptionJson &base, const QString &overrideJson);

    // Above 0 or exactly -1.
    static std::optional<int> keepTopHeader(const std::optional<QString> &text);
    // "[tlshello,]<size>,<sleep>" as tls-tricks entries.
    static std::optional<OptionJson> fragmentTricks(const std::optional<QString> &text);
    // psiphon or warp; never the profile mode.
    static std::optional<ChainMode> extraSecurityMode(const std::optional<QString> &text);
};

} // namespace wendrake
