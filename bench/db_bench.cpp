/*
 * Measures inserting a large batch of remote profile rows into a fresh SQLite database. profiles
 * builds one Batch whose ids are unique per round. The benchmark pauses the clock while a batch is
 * built, so only Db::batch is timed.
 */
#include "core/db/db.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

using namespace wendrake;

namespace {

// Each id combines the round and the index; for example, round 2 and i 7 give "r2-p7". Rows from
// later iterations therefore never collide with rows already stored in the same database.
Batch profiles(int round, int count)
{
    Batch batch;
    const IsoDateTime now{std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()),
                          true};
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("r%1-p%2").arg(round).arg(i);
        batch.insert(
            ProfileEntriesCompanion::insert(id, ProfileType::remote, false, QStringLiteral("Profile ") + id, now,
                                            {.url = QStringLiteral("https://sub.example/") + id,
                                             .updateInterval = std::chrono::hours(12),
                                             .upload = 1024,
                                             .download = 4096,
                                             .total = 1 << 30,
                                             .expire = now,
                                             .populatedHeaders = QStringLiteral("{\"profile-title\":\"x\"}")}));
    }
    return batch;
}

} // namespace

// 10,000 profile rows in one batch (one transaction) through the worker thread.
static void BM_InsertProfilesInOneBatch(benchmark::State &state)
{
    QTemporaryDir dir;
    Db db(dir.filePath(QStringLiteral("db.sqlite")));
    // A first query before timing waits until the database is open and ready, so that setup is not
    // counted.
    QCoro::waitFor(db.select(QStringLiteral("SELECT 1")));
    const int count = int(state.range(0));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Batch batch = profiles(round++, count);
        state.ResumeTiming();
        auto done = QCoro::waitFor(db.batch(std::move(batch)));
        // A failed batch marks the run as skipped, with the database's error as the reason,
        // instead of reporting a time.
        if (!done)
            state.SkipWithError(done.error().toString().toStdString().c_str());
    }
    // Rows per second: each iteration inserts count rows, for example 10,000.
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_InsertProfilesInOneBatch)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
