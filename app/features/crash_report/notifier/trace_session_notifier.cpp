/*
 * Builds the trace session notifier from two stored preferences: the session's end, which is kept
 * only while it parses and lies after the current time, and the name of the log level from before
 * the session. The provider reads both preferences through `ref.watch` and hands the results to
 * `makeNotifier`.
 */
#include "features/crash_report/notifier/trace_session_notifier.h"

#include "core/model/enum_traits.h"

namespace wendrake {

std::optional<IsoDateTime> TraceSessionNotifier::runningUntil(const std::optional<QString> &stored,
                                                              std::chrono::sys_time<std::chrono::microseconds> now)
{
    if (!stored)
        return std::nullopt;
    const std::optional<IsoDateTime> parsed = IsoDateTime::parse(*stored);
    // An unparseable string and an end at or before `now` both give none, so an end exactly equal
    // to `now` is already over, while one a microsecond later is still running.
    if (!parsed || parsed->instant <= now)
        return std::nullopt;
    return parsed;
}

const PreferencesProvider<std::optional<QString>> TraceSessionNotifier::until =
    PreferencesNotifier<std::optional<QString>>::create(QStringLiteral("trace-session-until"), std::nullopt);
const PreferencesProvider<std::optional<QString>> TraceSessionNotifier::levelBeforeName =
    PreferencesNotifier<std::optional<QString>>::create(QStringLiteral("trace-session-level-before"), std::nullopt);

const Provider<std::shared_ptr<TraceSessionNotifier>> traceSessionProvider(
    QStringLiteral("traceSessionProvider"), Lifetime::keepAlive, [](Ref &ref) {
        // This is cut to microseconds to match the time type that `runningUntil` takes.
        const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
        std::optional<IsoDateTime> end = TraceSessionNotifier::runningUntil(
            ref.watch(TraceSessionNotifier::until)->state(), now);
        std::optional<LogLevel> before;
        // The level is looked up only when a name is stored; otherwise `before` stays empty.
        if (const auto &name = ref.watch(TraceSessionNotifier::levelBeforeName)->state())
            before = enumFromName<LogLevel>(*name);
        return makeNotifier<TraceSessionNotifier>(std::move(end), before);
    });

} // namespace wendrake
