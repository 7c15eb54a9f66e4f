/*
 * Value type for where the release check stands: a Kind plus a failure for error or release
 * details for available and ignored, each set only through its factory. The constructor is
 * private, so every state comes from a factory. The defaulted equality compares the kind and both
 * optionals, so two available states for different releases are unequal.
 */
#pragma once

#include "features/app_update/model/app_update_failure.h"
#include "features/app_update/model/remote_version_entity.h"

#include <optional>

namespace wendrake {

// Where the release check stands.
class AppUpdateState {
public:
    enum class Kind { initial, disabled, checking, error, available, ignored, notAvailable };

    static AppUpdateState initial() { return AppUpdateState(Kind::initial); }
    static AppUpdateState disabled() { return AppUpdateState(Kind::disabled); }
    static AppUpdateState checking() { return AppUpdateState(Kind::checking); }
    static AppUpdateState error(AppUpdateFailure failure);
    static AppUpdateState available(RemoteVersionEntity versionInfo);
    static AppUpdateState ignored(RemoteVersionEntity versionInfo);
    static AppUpdateState notAvailable() { return AppUpdateState(Kind::notAvailable); }

    Kind kind() const { return m_kind; }
    // Held by error.
    const std::optional<AppUpdateFailure> &failure() const { return m_failure; }
    // Held by available and ignored.
    const std::optional<RemoteVersionEntity> &versionInfo() const { return m_versionInfo; }

    // "initial", "checking", "notAvailable", …
    QString name() const;
    // "AppUpdateState.available(versionInfo: …)"
    QString toString() const;
    // Comparing whole values lets a holder of this state skip a change that leaves it as it was.
    bool operator==(const AppUpdateState &) const = default;

private:
    explicit AppUpdateState(Kind kind) : m_kind(kind) {}
    Kind m_kind;
    std::optional<AppUpdateFailure> m_failure;
    std::optional<RemoteVersionEntity> m_versionInfo;
};

} // namespace wendrake
