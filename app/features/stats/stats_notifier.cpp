/*
 * Turns the core's counters into a provider stream that restarts itself. While the service runs,
 * it subscribes to the repository. When that stream ends, a single-shot timer invalidates the
 * provider after the current pause, and the pause then doubles up to the longest retry. The pause
 * lives in a separate auto-disposed provider, so it survives those rebuilds. It returns to the
 * first retry once a subscription delivers two values, or when the service stops.
 */
#include "features/stats/stats_notifier.h"

#include "core/logger/logger.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/stats/stats_repository.h"
#include "quorvelcore/facade/core_restart_signal.h"

#include <QTimer>

namespace wendrake {

namespace {

Logger &log() { return appLogger(QStringLiteral("StatsNotifier")); }

// What survives the provider's rebuilds but not its disposal.
struct StatsRetry {
    std::chrono::milliseconds pause{0};
};

const Provider<std::shared_ptr<StatsRetry>> statsRetryProvider(QStringLiteral("statsRetryProvider"),
                                                               Lifetime::autoDispose, [](Ref &ref) {
                                                                   auto retry = std::make_shared<StatsRetry>();
                                                                   // Watched, so changed timings rebuild the retry
                                                                   // state with a fresh pause.
                                                                   retry->pause = ref.watch(statsTimingsProvider).firstRetry;
                                                                   return retry;
                                                               });

// One default counters value followed by done. No retry follows, since only the running branch's
// stream schedules one.
Stream<qcore::SystemInfo> nothingRunning()
{
    return Stream<qcore::SystemInfo>([](StreamSink<qcore::SystemInfo> sink) -> StreamSubscription {
        if (sink.onValue)
            sink.onValue(qcore::SystemInfo());
        if (sink.onDone)
            sink.onDone();
        return {};
    });
}

} // namespace

const Provider<StatsTimings> statsTimingsProvider(QStringLiteral("statsTimingsProvider"), Lifetime::keepAlive,
                                                  [](Ref &) { return StatsTimings{}; });

const StreamProvider<qcore::SystemInfo> statsNotifierProvider(
    QStringLiteral("statsNotifierProvider"), Lifetime::autoDispose, [](Ref &ref) -> Stream<qcore::SystemInfo> {
        const StatsTimings timings = ref.watch(statsTimingsProvider);
        // The stream stays alive this long after its last listener leaves, so a short gap does not
        // resubscribe.
        ref.disposeDelay(timings.keepAfterLastListener);
        const bool running = ref.watch(serviceRunningProvider);
        // Watched only for its changes: a core restart rebuilds the stream.
        ref.watch(coreRestartSignalProvider);
        const auto retry = ref.watch(statsRetryProvider);
        if (!running) {
            // Stopping resets the backoff, so the next start waits the first pause.
            retry->pause = timings.firstRetry;
            return nothingRunning();
        }
        auto timer = std::make_shared<QTimer>();
        timer->setSingleShot(true);
        // A disposed provider must not be invalidated by a timer left running.
        ref.onDispose([timer] { timer->stop(); });
        const auto repository = ref.read(statsRepositoryProvider);
        // Copied so that the timer's callback can invalidate this provider after the build has
        // returned.
        Ref self = ref;
        return Stream<qcore::SystemInfo>([repository, retry, timer, timings,
                                          self](StreamSink<qcore::SystemInfo> sink) mutable -> StreamSubscription {
            auto delivered = std::make_shared<int>(0);
            StreamSink<StatsResult> results;
            results.onValue = [sink, delivered, retry, timings](StatsResult result) {
                // Failures are dropped and do not count toward the two deliveries.
                if (!result)
                    return;
                // With firstRetry at 2s and longestRetry at 30s, streams that end without values
                // wait 2s, 4s, 8s, 16s, then 30s each time; two good values bring the next wait
                // back to 2s.
                if (++*delivered >= 2)
                    retry->pause = timings.firstRetry;
                if (sink.onValue)
                    sink.onValue(std::move(*result));
            };
            results.onDone = [retry, timer, timings, self]() mutable {
                log().debug(QStringLiteral("stats stream ended, resubscribing in %1ms").arg(retry->pause.count()));
                // The previous timeout connection is dropped first, so repeated endings never
                // stack invalidations on the one timer.
                QObject::disconnect(timer.get(), nullptr, nullptr, nullptr);
                QObject::connect(timer.get(), &QTimer::timeout, [self]() mutable { self.invalidateSelf(); });
                timer->start(retry->pause);
                // Doubled after the timer starts, so this ending still waits the old pause.
                retry->pause = std::min(retry->pause * 2, timings.longestRetry);
            };
            return repository->watchStats().listen(std::move(results));
        });
    });

} // namespace wendrake
