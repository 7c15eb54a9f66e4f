/*
 * Builds the self-update states; only downloading, needsPermission and failed carry data, and name
 * gives each kind a fixed text.
 */
#include "features/app_update/notifier/app_updater_state.h"

#include <algorithm>

namespace wendrake {

AppUpdaterState AppUpdaterState::downloading(std::optional<double> progress)
{
    AppUpdaterState s(Kind::downloading);
    // Keeps the fraction in 0..1: 1.3 becomes 1.0 and -0.2 becomes 0.0; no value leaves progress
    // empty.
    if (progress)
        s.m_progress = std::clamp(*progress, 0.0, 1.0);
    return s;
}

AppUpdaterState AppUpdaterState::needsPermission(QString file)
{
    AppUpdaterState s(Kind::needsPermission);
    s.m_file = std::move(file);
    return s;
}

AppUpdaterState AppUpdaterState::failed(Error error)
{
    AppUpdaterState s(Kind::failed);
    s.m_error = std::move(error);
    return s;
}

QString AppUpdaterState::name() const
{
    switch (m_kind) {
    case Kind::idle:
        return QStringLiteral("idle");
    case Kind::downloading:
        return QStringLiteral("downloading");
    case Kind::installing:
        return QStringLiteral("installing");
    case Kind::needsPermission:
        return QStringLiteral("needsPermission");
    case Kind::failed:
        return QStringLiteral("failed");
    }
    // Reached only for a value outside the enum, giving an empty name.
    return {};
}

} // namespace wendrake
