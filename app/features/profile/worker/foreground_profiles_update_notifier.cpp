/*
 * Runs the background refresh of remote profiles while the application is open. The provider at
 * the end builds one notifier and rebuilds its PeriodicTask scheduler each time the first-run
 * introduction preference changes. The scheduler calls cycle, which calls updateProfiles;
 * updateProfiles consumes the force flag set by trigger, loads the preferences store and runs
 * pass. pass chooses profiles by their own intervals and by a per-profile failing-since map kept
 * in preferences as a JSON object, updates them one at a time, and after a forced pass shows a
 * toast. Every coroutine checks its QPointers again after each await, because the notifier or the
 * container can be destroyed in the meantime.
 */
#include "features/profile/worker/foreground_profiles_update_notifier.h"

#include "core/crash/uncaught_error_hooks.h"
#include "core/localization/translations.h"
#include "core/notification/in_app_notification_provider.h"
#include "core/preferences/general_preferences.h"
#include "features/profile/data/first_profile_list.h"
#include "features/profile/notifier/update_profile_notifier.h"
#include "singbox/model/iso_date_time.h"

#include <QCoro/QCoroSignal>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace wendrake {

using namespace std::chrono_literals;

namespace {

// Empty when the text is not a valid ISO date-time, so a corrupt stored value counts as absent.
std::optional<ForegroundProfilesUpdateNotifier::TimePoint> parseTime(const QString &text)
{
    const std::optional<IsoDateTime> parsed = IsoDateTime::parse(text);
    if (!parsed)
        return std::nullopt;
    return std::chrono::time_point_cast<std::chrono::system_clock::duration>(parsed->instant);
}

QString timeText(std::optional<ForegroundProfilesUpdateNotifier::TimePoint> time)
{
    return time ? ForegroundProfilesUpdateNotifier::isoLocal(*time) : QStringLiteral("null");
}

// Zero when the profile has no options; pass then picks the profile only on a forced pass.
std::chrono::microseconds intervalOf(const RemoteProfileEntity &profile)
{
    return profile.options ? profile.options->updateInterval : std::chrono::microseconds{};
}

ForegroundProfilesUpdateNotifier::TimePoint lastUpdateOf(const RemoteProfileEntity &profile)
{
    return std::chrono::time_point_cast<std::chrono::system_clock::duration>(profile.lastUpdate.instant);
}

} // namespace

const QString ForegroundProfilesUpdateNotifier::updateCheckKey = QStringLiteral("profiles_update_check");
const QString ForegroundProfilesUpdateNotifier::failingSinceKey = QStringLiteral("profiles_update_failing_since");

PeriodicTaskSettings ForegroundProfilesUpdateNotifier::schedulerSettings()
{
    // The fields are name, interval, time-out, minimum cycle and longest sleep. With a 900 s
    // interval and a 300 s minimum cycle, create accepts them (900 ≥ 2 × 300) and the loop looks
    // every 450 s. The 300 s time-out also sets when a failed or hung run may be retried.
    return PeriodicTaskSettings{QStringLiteral("profiles update worker"), interval, 300s, 300s, 10800s};
}

// A null clock falls back to the system clock, so m_clock can always be called.
ForegroundProfilesUpdateNotifier::ForegroundProfilesUpdateNotifier(ProviderContainer &container, WallClock clock)
    : m_container(&container), m_clock(clock ? std::move(clock) : WallClock([] { return std::chrono::system_clock::now(); }))
{
}

void ForegroundProfilesUpdateNotifier::build(bool introCompleted)
{
    // Stopping the old scheduler first keeps at most one loop calling cycle for this notifier.
    dispose();
    m_counter = 0;
    // The scheduler may still call the task after this notifier is gone; the guard then hands back
    // an already successful task instead of using a dead object.
    QPointer<ForegroundProfilesUpdateNotifier> self(this);
    auto created = PeriodicTask::create(
        schedulerSettings(),
        [self]() -> QCoro::Task<std::expected<void, QString>> {
            if (!self)
                return []() -> QCoro::Task<std::expected<void, QString>> { co_return std::expected<void, QString>(); }();
            return self->cycle();
        },
        m_clock);
    // Invalid settings leave m_scheduler empty, so trigger does nothing until build succeeds.
    if (!created) {
        loggy().error(created.error());
        return;
    }
    m_scheduler = std::move(*created);
    // Without the introduction done, the scheduler exists but stays stopped, and
    // PeriodicTask::trigger refuses an unstarted loop.
    if (introCompleted) {
        loggy().debug(QStringLiteral("intro done, starting"));
        m_scheduler->start();
    } else {
        loggy().debug(QStringLiteral("intro in process, skipping"));
    }
}

void ForegroundProfilesUpdateNotifier::dispose()
{
    // Empty after a failed create or an earlier dispose; there is nothing to stop then.
    if (!m_scheduler)
        return;
    // The stop waits for a run that is still going; the scheduler lives until then.
    std::shared_ptr<PeriodicTask> old(m_scheduler.release());
    launchDetached([](std::shared_ptr<PeriodicTask> scheduler) -> QCoro::Task<void> {
        co_await scheduler->stop();
    }(old));
}

QCoro::Task<std::expected<void, QString>> ForegroundProfilesUpdateNotifier::cycle()
{
    loggy().debug(QStringLiteral("cycle [%1]").arg(m_counter));
    ++m_counter;
    return updateProfiles();
}

QCoro::Task<void> ForegroundProfilesUpdateNotifier::trigger()
{
    loggy().debug(QStringLiteral("triggering update"));
    // Set before triggering, so the pass the scheduler launches reads it. When the scheduler
    // refuses because it is busy or not started, the flag stays set and forces the next pass the
    // loop launches on its own.
    m_forceNext = true;
    if (m_scheduler)
        co_await m_scheduler->trigger();
}

QCoro::Task<std::expected<void, QString>> ForegroundProfilesUpdateNotifier::updateProfiles()
{
    // Consumed at the start, so one force applies to exactly one pass, even a pass that fails
    // later.
    const bool forced = std::exchange(m_forceNext, false);
    QPointer<ForegroundProfilesUpdateNotifier> self(this);
    const QPointer<ProviderContainer> container = m_container;
    if (!container)
        co_return std::unexpected(QStringLiteral("no provider container"));
    const ProviderResult<PreferencesStore> store = co_await container->future(sharedPreferencesProvider);
    if (!store)
        co_return std::unexpected(store.error().message);
    if (!self)
        co_return std::expected<void, QString>();
    std::expected<void, QString> result = co_await pass(forced, *store);
    if (!self)
        co_return result;
    // The check time is stored after every pass that got this far, whatever that pass returned,
    // and the next pass measures its too-soon test against it.
    const auto written = co_await store->set(updateCheckKey, isoLocal(m_clock()));
    if (!written)
        loggy().warning(QStringLiteral("could not store the time of the update check"), written.error());
    co_return result;
}

QCoro::Task<std::expected<void, QString>> ForegroundProfilesUpdateNotifier::pass(bool forced, PreferencesStore store)
{
    QPointer<ForegroundProfilesUpdateNotifier> self(this);
    const QPointer<ProviderContainer> container = m_container;

    std::optional<TimePoint> previous;
    // A missing value, or one that is not a string, leaves previous empty, which lets the pass
    // run.
    if (const auto stored = store.get(updateCheckKey))
        if (const QString *text = std::get_if<QString>(&*stored))
            previous = parseTime(*text);
    // Example: a previous check at 10:00:00 skips every unforced pass until 10:15:00; at exactly
    // 10:15:00 the sum equals now and the pass runs.
    if (!forced && previous && *previous + interval > m_clock()) {
        loggy().debug(QStringLiteral("too soon! previous run: [%1]").arg(timeText(previous)));
        co_return std::expected<void, QString>();
    }
    loggy().debug((forced ? QStringLiteral("[FORCED] ") : QString()) +
                  QStringLiteral("running, previous run: [%1]").arg(timeText(previous)));

    const auto repository = co_await profileRepositoryOf(container);
    // A placeholder only; both branches below replace it.
    ProfileResult<ProfileList> listed = std::unexpected(ProfileFailure::notFound());
    if (repository)
        listed = co_await firstProfileList(repository->repository->watchAll());
    else
        listed = std::unexpected(repository.error());
    // A vanished notifier or container ends the pass quietly as a success, so the scheduler does
    // not record a failed run.
    if (!self || !container)
        co_return std::expected<void, QString>();
    if (!listed) {
        loggy().error(QStringLiteral("error getting profiles"), listed.error().toString());
        co_return std::unexpected(listed.error().toString());
    }
    std::vector<RemoteProfileEntity> remotes;
    for (const ProfileEntity &p : listed->profiles)
        if (const auto *remote = p.asRemote())
            remotes.push_back(*remote);

    // Entries for deleted profiles, and for profiles updated after their failing-since time, are
    // dropped. Example: an entry failing since 08:00 and a successful update stamped 09:00 give a
    // removed entry, so the profile starts clean.
    FailingSince failing = readFailingSince(store);
    const TimePoint now = m_clock();
    std::erase_if(failing, [&](const auto &entry) {
        const auto it = std::find_if(remotes.begin(), remotes.end(),
                                     [&](const RemoteProfileEntity &p) { return p.id == entry.first; });
        return it == remotes.end() || lastUpdateOf(*it) > entry.second;
    });

    std::vector<RemoteProfileEntity> chosen;
    for (const RemoteProfileEntity &p : remotes) {
        const auto since = failing.find(p.id);
        const std::optional<TimePoint> failingSince =
            since == failing.end() ? std::nullopt : std::optional<TimePoint>(since->second);
        // Forced passes ignore the give-up rule, so a profile skipped after 72 hours can still be
        // retried by hand.
        if (!forced && gaveUp(failingSince, now)) {
            loggy().debug(QStringLiteral("skipping profile [%1] update: failing since [%2]").arg(p.id, timeText(failingSince)));
            continue;
        }
        const auto every = intervalOf(p);
        // Example: with a 24 h interval, a last update 20 h ago is skipped and one 24 h ago or
        // more is chosen. A zero interval is chosen only when forced.
        if (forced || (every > std::chrono::microseconds{} && now - lastUpdateOf(p) >= every)) {
            chosen.push_back(p);
            continue;
        }
        loggy().debug(QStringLiteral("skipping profile [%1] update. last successful update: [%2] - interval: [%3]")
                          .arg(p.id, timeText(lastUpdateOf(p)),
                               p.options ? p.options->toString() : QStringLiteral("null")));
    }

    int succeeded = 0;
    QStringList failedNames;
    // Each update is awaited before the next starts, so profiles update strictly one after
    // another.
    for (const RemoteProfileEntity &p : chosen) {
        const auto &provider = updateProfileNotifierProvider(p.id);
        // Listened while it runs, so the notifier outlives the update.
        const Subscription keep = container->listen(provider, [](const auto &, const auto &) {});
        const auto notifier = container->read(provider);
        const bool ran = co_await notifier->updateProfile(p, true);
        if (!self || !container)
            co_return std::expected<void, QString>();
        if (!ran) {
            // Another update of this profile is still going: it is neither a success nor a failure.
            loggy().debug(QStringLiteral("skipping profile [%1] update: an update of it is running").arg(p.id));
            continue;
        }
        // Success is read from the notifier's state after the await; the return value only says
        // whether the update ran.
        if (!notifier->state().hasError()) {
            failing.erase(p.id);
            ++succeeded;
        } else {
            failedNames << p.name;
            // The recorded time is when the profile became due, not now. Example: a last update at
            // 08:00 with a 24 h interval records 08:00 the next day. lastUpdate does not move on
            // failure, so repeated failures keep that value and gaveUp fires 72 h after it.
            failing[p.id] = lastUpdateOf(p) + std::chrono::duration_cast<std::chrono::system_clock::duration>(intervalOf(p));
        }
    }

    // The whole map is written back on every pass, replacing the stored one, in the format
    // readFailingSince parses.
    QJsonObject saved;
    for (const auto &[id, since] : failing)
        saved.insert(id, isoLocal(since));
    const auto written =
        co_await store.set(failingSinceKey, QString::fromUtf8(QJsonDocument(saved).toJson(QJsonDocument::Compact)));
    if (!self)
        co_return std::expected<void, QString>();
    if (!written)
        loggy().warning(QStringLiteral("could not store the failing profiles"), written.error());

    // Only forced passes in which at least one update actually ran report; unforced passes stay
    // silent.
    if (forced && succeeded + failedNames.size() > 0)
        co_await report(succeeded, failedNames);
    co_return std::expected<void, QString>();
}

QCoro::Task<void> ForegroundProfilesUpdateNotifier::report(int succeeded, QStringList failedNames)
{
    const QPointer<ProviderContainer> container = m_container;
    const auto t = co_await profileTextsOf(container);
    // Checked after the texts are awaited, because the container may be destroyed meanwhile.
    if (!container)
        co_return;
    const auto toasts = container->read(inAppNotificationControllerProvider);
    const auto &update = t->pages.profiles.msg.update;
    // Example: 3 succeeded and none failed gives a success toast; 2 succeeded with "A" and "B"
    // failed gives an error toast built from 2, 2 and "A, B".
    if (failedNames.isEmpty())
        toasts->showSuccessToast(update.bulkSuccess(succeeded));
    else
        toasts->showErrorToast(update.bulkPartial(succeeded, static_cast<int>(failedNames.size()),
                                                  failedNames.join(QStringLiteral(", "))));
}

// A missing key, a non-string value, malformed JSON, a document that is not an object, or any
// non-string entry discards the whole map. An entry whose string is not a valid time is dropped on
// its own.
ForegroundProfilesUpdateNotifier::FailingSince ForegroundProfilesUpdateNotifier::readFailingSince(const PreferencesStore &store)
{
    const auto stored = store.get(failingSinceKey);
    const QString *text = stored ? std::get_if<QString>(&*stored) : nullptr;
    if (!text)
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    FailingSince out;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return {};
        if (const auto time = parseTime(it.value().toString()))
            out[it.key()] = *time;
    }
    return out;
}

bool ForegroundProfilesUpdateNotifier::gaveUp(std::optional<TimePoint> since, TimePoint now)
{
    // Without a failing time it never gives up; with one, exactly 72 h after it already counts as
    // given up.
    return since && now - *since >= giveUpAfter;
}

QString ForegroundProfilesUpdateNotifier::isoLocal(TimePoint time)
{
    // The time is truncated to microseconds before formatting.
    return IsoDateTime{std::chrono::time_point_cast<std::chrono::microseconds>(time), false}.toIsoString();
}

const Provider<WallClock> profilesUpdateClockProvider(QStringLiteral("profilesUpdateClockProvider"), Lifetime::keepAlive,
                                                      [](Ref &) -> WallClock {
                                                          return [] { return std::chrono::system_clock::now(); };
                                                      });

const Provider<std::shared_ptr<ForegroundProfilesUpdateNotifier>> foregroundProfilesUpdateNotifierProvider(
    QStringLiteral("foregroundProfilesUpdateNotifierProvider"), Lifetime::keepAlive, [](Ref &ref) {
        // The clock comes from profilesUpdateClockProvider, so a container can supply its own.
        auto notifier = makeNotifier<ForegroundProfilesUpdateNotifier>(ref.container(), ref.read(profilesUpdateClockProvider));
        const std::weak_ptr<ForegroundProfilesUpdateNotifier> weak = notifier;
        // Starts empty, so the first value of the preference always leads to a build; the shared
        // pointer lets every call of the listener see the last value.
        auto last = std::make_shared<std::optional<bool>>();
        // Built again only when the value changes; after the current build, off the provider's build.
        ref.listen(
            Preferences::introCompleted,
            [weak, last](const auto &, const auto &next) {
                const bool completed = next->state();
                if (*last == completed)
                    return;
                *last = completed;
                // Weak pointers keep these callbacks from holding the notifier alive; a notifier
                // that is already gone is skipped.
                if (const auto live = weak.lock())
                    QTimer::singleShot(0, live.get(), [w = std::weak_ptr(live), completed] {
                        if (const auto n = w.lock())
                            n->build(completed);
                    });
            },
            true);
        // Stops the scheduler when the provider is disposed; the stop itself finishes in the
        // background through dispose.
        ref.onDispose([weak] {
            if (const auto live = weak.lock())
                live->dispose();
        });
        return notifier;
    });

} // namespace wendrake

