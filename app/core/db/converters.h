#pragma once

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace wendrake {

// Stored by value name.
enum class ProfileType { remote, local };
enum class AppProxyMode { include, exclude };

QString profileTypeName(ProfileType type);
std::optional<ProfileType> profileTypeFromName(const QString &name);
QString appProxyModeName(AppProxyMode mode);
std::optional<AppProxyMode> appProxyModeFromName(const QString &name);

// Durations are stored as whole seconds, the fraction truncated toward zero.
struct DurationTypeConverter {
    static std::int64_t toSql(std::chrono::microseconds duration)
    {
        return std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    }
    static std::chrono::microseconds fromSql(std::int64_t seconds) { return std::chrono::seconds{seconds}; }
};

} // namespace wendrake
