#pragma once

#include "core/logger/logger.h"
#include "core/preferences/preferences_store.h"
#include "core/provider/provider.h"
#include "features/profile/model/profile_entity.h"
#include "features/profile/worker/periodic_task.h"

#include <QPointer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <expected>
#include <map>
#include <memory>
#include <optional>

namespace wendrake {

// Keeps remote profiles fresh while the application runs: at most one pass every 15 minutes
// downloads each remote profile whose interval has run out, leaving out those that have kept
// failing for 72 hours. A forced pass updates every remote profile and reports in a toast.
class ForegroundProfilesUpdateNotifier : public Notifier {
    Q_OBJECT
    WENDRAKE_APP_LOGGER(ForegroundProfilesUpdateNotifier)
public:
    using TimePoint = std::chrono::system_clock::time_point;
    using FailingSince = std::map<QString, TimePoint>;

    static constexpr std::chrono::seconds interval{900};
    static constexpr std::chrono::hours giveUpAfter{72};
    static const QString updateCheckKey;
    static const QString failingSinceKey;
    static PeriodicTaskSettings schedulerSettings();

    ForegroundProfilesUpdateNotifier(ProviderContainer &container, WallClock clock);

    // A new scheduler, started only once the first-run introduction was completed.
    void build(bool introCompleted);
    // Stops and forgets the scheduler.
    void dispose();

    // Forces a pass now, or the next one when a pass is going.
    QCoro::Task<void> trigger();
    // One pass; the scheduler calls it.
    QCoro::Task<std::expected<void, QString>> updateProfiles();

    PeriodicTask *scheduler() const { return m_scheduler.get(); }
    bool forceNextRun() const { return m_forceNext; }

    static FailingSince readFailingSince(const PreferencesStore &store);
    static bool gaveUp(std::optional<TimePoint> since, TimePoint now);
    // Local time without a zone, with fractional seconds.
    static QString isoLocal(TimePoint time);

private:
    QCoro::Task<std::expected<void, QString>> pass(bool forced, PreferencesStore store);
    QCoro::Task<std::expected<void, QString>> cycle();
    QCoro::Task<void> report(int succeeded, QStringList failedNames);

    QPointer<ProviderContainer> m_container;
    WallClock m_clock;
    std::unique_ptr<PeriodicTask> m_scheduler;
    bool m_forceNext = false;
    int m_counter = 0;
};

// The clock of the update passes; tests set their own.
extern const Provider<WallClock> profilesUpdateClockProvider;
// Kept alive; built again whenever the first-run introduction's preference changes.
extern const Provider<std::shared_ptr<ForegroundProfilesUpdateNotifier>> foregroundProfilesUpdateNotifierProvider;

} // namespace wendrake
