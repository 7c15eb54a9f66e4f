#pragma once

#include "core/preferences/preferences_notifier.h"
#include "core/provider/provider.h"
#include "singbox/model/iso_date_time.h"
#include "singbox/model/log_level.h"

#include <optional>

namespace wendrake {

// The running trace session as the store keeps it: its end, and the log level from before it.
// Only what the core's options need is here; starting and ending a session come with the report
// dialog.
class TraceSessionNotifier : public Notifier {
    Q_OBJECT
public:
    TraceSessionNotifier(std::optional<IsoDateTime> until, std::optional<LogLevel> levelBefore)
        : m_state(std::move(until)), m_levelBefore(levelBefore)
    {
    }

    // The end of the running session; none when no session runs or the stored one is over.
    const std::optional<IsoDateTime> &state() const { return m_state; }
    // The level saved when the session started; none when nothing or no level's name is saved.
    std::optional<LogLevel> levelBefore() const { return m_levelBefore; }

    // The stored end read as a session: none unless it parses and lies after `now`.
    static std::optional<IsoDateTime> runningUntil(const std::optional<QString> &stored,
                                                   std::chrono::sys_time<std::chrono::microseconds> now);

    // "trace-session-until": the end as a local ISO time.
    static const PreferencesProvider<std::optional<QString>> until;
    // "trace-session-level-before": a `LogLevel` name.
    static const PreferencesProvider<std::optional<QString>> levelBeforeName;

private:
    std::optional<IsoDateTime> m_state;
    std::optional<LogLevel> m_levelBefore;
};

extern const Provider<std::shared_ptr<TraceSessionNotifier>> traceSessionProvider;

} // namespace wendrake
