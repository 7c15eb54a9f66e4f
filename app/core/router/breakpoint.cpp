/*
 * Sorts a window width into one of three breakpoint classes and keeps the current class in a
 * notifier that signals only on a real change. isMobileBreakpoint reads that notifier through
 * ref.watch and turns it into an optional yes or no.
 */
#include "core/router/breakpoint.h"

namespace wendrake {

Breakpoint Breakpoint::ofWidth(double width)
{
    // Desktop is the fallback, so 840 and above land here, as does a NaN width, since both
    // comparisons fail for it. Bounds are exclusive: 599.9 is mobile, 600 tablet, 840 desktop.
    Breakpoints active = Breakpoints::desktop;
    if (width < 600)
        active = Breakpoints::mobile;
    else if (width < 840)
        active = Breakpoints::tablet;
    return {active, width};
}

QString Breakpoint::toString() const
{
    return QStringLiteral("Breakpoint{name: %1, width: %2}").arg(enumName(activeBreakpoint), QString::number(width));
}

void ActiveBreakpointNotifier::update(Breakpoints breakpoint)
{
    // Reporting the same class again emits nothing.
    if (m_state == breakpoint)
        return;
    m_state = breakpoint;
    emit stateChanged();
}

const Provider<std::shared_ptr<ActiveBreakpointNotifier>>
    activeBreakpointNotifierProvider(QStringLiteral("activeBreakpointNotifierProvider"), Lifetime::keepAlive,
                                     [](Ref &) { return makeNotifier<ActiveBreakpointNotifier>(); });

std::optional<bool> isMobileBreakpoint(Ref &ref)
{
    const auto active = ref.watch(activeBreakpointNotifierProvider)->state();
    if (!active)
        return std::nullopt;
    return *active == Breakpoints::mobile;
}

const Provider<std::optional<bool>> isMobileBreakpointProvider(QStringLiteral("isMobileBreakpointProvider"),
                                                               Lifetime::autoDispose, isMobileBreakpoint);

} // namespace wendrake
