/*
 * Maps Qt application states onto lifecycle states and decides when a return to the foreground
 * counts as a resume.
 */
#include "app_lifecycle.h"

#include "core/logger/logger.h"

namespace wendrake {

AppLifecycleState lifecycleOfApplicationState(int qtState)
{
    switch (static_cast<Qt::ApplicationState>(qtState)) {
    case Qt::ApplicationActive:
        return AppLifecycleState::resumed;
    case Qt::ApplicationInactive:
        return AppLifecycleState::inactive;
    case Qt::ApplicationHidden:
        return AppLifecycleState::hidden;
    case Qt::ApplicationSuspended:
        return AppLifecycleState::paused;
    }
    // A value outside the four listed states falls back to inactive.
    return AppLifecycleState::inactive;
}

void AppLifecycleListener::handle(AppLifecycleState state)
{
    appLogger(QStringLiteral("App")).info(QStringLiteral("app state: ") + enumText(state));
    if (state == AppLifecycleState::hidden || state == AppLifecycleState::paused)
        m_wasAway = true;
    // m_wasAway starts true, so the first resumed state also fires the action; a resumed that
    // follows inactive alone does not.
    if (state == AppLifecycleState::resumed && m_wasAway) {
        m_wasAway = false;
        if (m_onResume)
            m_onResume();
    }
}

} // namespace wendrake
