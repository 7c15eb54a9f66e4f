/*
 * Times formatting one log record, with and without a stack trace taken at its call site. It also
 * times adding that record again and again to a LogRing built with 1000.
 */
#include "core/logger/log_ring.h"
#include "core/logger/logger.h"

#include <benchmark/benchmark.h>

using namespace wendrake;

namespace {
LogRecord sample(bool withOrigin)
{
    LogRecord r;
    r.level = Level::SEVERE;
    r.loggerName = QStringLiteral("infra.ProfileRepository");
    r.message = QStringLiteral("update failed [id=4f1c] [status=503]");
    r.time = std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
    if (withOrigin)
        r.stackTrace = stackTraceOf(std::source_location::current());
    return r;
}
}  // namespace

static void BM_FormatRecord(benchmark::State &state)
{
    // Argument 0 leaves stackTrace unset; argument 1 fills it, so the two runs show the trace's
    // cost.
    const LogRecord r = sample(state.range(0) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(formatRecord(r));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatRecord)->Arg(0)->Arg(1);

static void BM_RingAppend(benchmark::State &state)
{
    LogRing ring(1000);
    const LogRecord r = sample(false);
    // The same record is added on every iteration; nothing else changes between additions.
    for (auto _ : state)
        ring.add(r);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RingAppend);

BENCHMARK_MAIN();
