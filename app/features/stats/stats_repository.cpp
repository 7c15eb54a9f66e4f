/*
 * Adapts the core service's counters into results. Values pass through, and stream errors become
 * unexpected StatsFailure values through handleExceptions, with their stack trace kept.
 */
#include "features/stats/stats_repository.h"

#include "quorvelcore/facade/quorvel_core_service_provider.h"

namespace wendrake {

Stream<StatsResult> StatsRepository::watchStats()
{
    const auto toFailure = [](const Error &error, std::optional<QString> stackTrace) {
        return StatsFailure::unexpected(error, std::move(stackTrace));
    };
    Stream<qcore::SystemInfo> source;
    // If the watch call itself throws, the result is a stream of one failure followed by done. The
    // notifier then treats it like any stream that ended and schedules a retry.
    try {
        source = m_coreService->watchStats();
    } catch (...) {
        const Error thrown{std::current_exception()};
        return Stream<StatsResult>([thrown](StreamSink<StatsResult> sink) -> StreamSubscription {
            if (sink.onValue)
                sink.onValue(std::unexpected(StatsFailure::unexpected(thrown)));
            if (sink.onDone)
                sink.onDone();
            return {};
        });
    }
    return handleExceptions<StatsFailure>(std::move(source), toFailure);
}

const Provider<std::shared_ptr<StatsRepository>> statsRepositoryProvider(
    QStringLiteral("statsRepositoryProvider"), Lifetime::keepAlive,
    [](Ref &ref) { return std::make_shared<StatsRepository>(ref.watch(quorvelCoreServiceProvider)); });

} // namespace wendrake
