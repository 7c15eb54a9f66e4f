/*
 * Exposes two database-backed streams as keep-alive providers: the active profile mapped to an
 * entity, and whether any profile exists. Both go through fromQuery(). For each listener, it opens
 * a fresh ProfileDao and query stream on the watched database. It maps each new row into the sink,
 * turns error rows into Error values, and reports the stream's closing as done.
 */
#include "features/profile/notifier/active_profile_notifier.h"

#include "core/db/db_provider.h"
#include "core/directories/app_directories.h"
#include "features/profile/data/profile_dao.h"
#include "features/profile/data/profile_data_mapper.h"

#include <stdexcept>

namespace wendrake {

namespace {

// A query stream as a Stream: every listening opens its own query and closes it when cancelled.
template <typename Row, typename T, typename Open, typename Map> Stream<T> fromQuery(std::shared_ptr<Db> db, Open open, Map map)
{
    return Stream<T>([db, open, map](StreamSink<T> sink) -> StreamSubscription {
        auto dao = std::make_shared<ProfileDao>(*db);
        // The released stream is held by a shared_ptr so the cancel callback can own it. The dao
        // is captured there as well, so it lives as long as the stream.
        std::shared_ptr<ProfileStream<Row>> rows(open(*dao).release());
        // Both connections use the stream itself as context, so they end when it is destroyed. An
        // emission whose latest() holds nothing yet is ignored.
        QObject::connect(rows.get(), &ProfileStreamSignals::emitted, rows.get(), [raw = rows.get(), sink, map] {
            const auto &latest = raw->latest();
            if (!latest)
                return;
            if (*latest) {
                if (sink.onValue)
                    sink.onValue(map(**latest));
            } else if (sink.onError) {
                sink.onError(Error(latest->error().toString()));
            }
        });
        QObject::connect(rows.get(), &ProfileStreamSignals::closed, rows.get(), [sink] {
            if (sink.onDone)
                sink.onDone();
        });
        // A row already available at subscription time is delivered at once, since the emitted
        // signal covers only later rows. An early error is not forwarded here.
        if (rows->latest() && *rows->latest() && sink.onValue)
            sink.onValue(map(**rows->latest()));
        // Cancelling disconnects the stream's signals before dropping it, so no value, error or
        // done reaches the sink afterwards.
        return StreamSubscription([db, dao, rows]() mutable {
            rows->disconnect();
            rows.reset();
        });
    });
}

} // namespace

const StreamProvider<std::optional<ProfileEntity>> activeProfileProvider(
    QStringLiteral("activeProfileProvider"), Lifetime::keepAlive, [](Ref &ref) {
        return fromQuery<std::optional<ProfileEntry>, std::optional<ProfileEntity>>(
            ref.watch(dbProvider), [](ProfileDao &dao) { return dao.watchActiveProfile(); },
            [](const std::optional<ProfileEntry> &row) -> std::optional<ProfileEntity> {
                if (!row)
                    return std::nullopt;
                return ProfileEntryMapper::toEntity(*row);
            });
    });

const StreamProvider<bool> hasAnyProfileProvider(QStringLiteral("hasAnyProfileProvider"), Lifetime::keepAlive,
                                                 [](Ref &ref) {
                                                     return fromQuery<int, bool>(
                                                         ref.watch(dbProvider),
                                                         [](ProfileDao &dao) { return dao.watchProfilesCount(); },
                                                         [](int count) { return count > 0; });
                                                 });

} // namespace wendrake
