/*
 * Factories for the update states that carry data: error holds a failure, while available and
 * ignored each hold a release. name gives the short kind text that is exposed as stateName.
 * toString gives the debug form.
 */
#include "features/app_update/notifier/app_update_state.h"

namespace wendrake {

AppUpdateState AppUpdateState::error(AppUpdateFailure failure)
{
    AppUpdateState s(Kind::error);
    s.m_failure = std::move(failure);
    return s;
}

AppUpdateState AppUpdateState::available(RemoteVersionEntity versionInfo)
{
    AppUpdateState s(Kind::available);
    s.m_versionInfo = std::move(versionInfo);
    return s;
}

AppUpdateState AppUpdateState::ignored(RemoteVersionEntity versionInfo)
{
    AppUpdateState s(Kind::ignored);
    s.m_versionInfo = std::move(versionInfo);
    return s;
}

QString AppUpdateState::name() const
{
    switch (m_kind) {
    case Kind::initial:
        return QStringLiteral("initial");
    case Kind::disabled:
        return QStringLiteral("disabled");
    case Kind::checking:
        return QStringLiteral("checking");
    case Kind::error:
        return QStringLiteral("error");
    case Kind::available:
        return QStringLiteral("available");
    case Kind::ignored:
        return QStringLiteral("ignored");
    case Kind::notAvailable:
        return QStringLiteral("notAvailable");
    }
    return {};
}

QString AppUpdateState::toString() const
{
    // The form depends on the payload, not the kind: a failure comes first, then a release, and
    // otherwise empty brackets. For example: "AppUpdateState.available(versionInfo:
    // RemoteVersionEntity(…))".
    if (m_failure)
        return QStringLiteral("AppUpdateState.error(error: %1)").arg(m_failure->toString());
    if (m_versionInfo)
        return QStringLiteral("AppUpdateState.%1(versionInfo: %2)").arg(name(), m_versionInfo->toString());
    return QStringLiteral("AppUpdateState.%1()").arg(name());
}

} // namespace wendrake
