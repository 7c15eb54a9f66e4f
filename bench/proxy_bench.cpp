/*
 * Measures, under Google Benchmark inside a QCoreApplication, what it costs to turn a
 * 50,000-outbound group into a sorted list model and to read a profile of that size. groupEvent
 * builds one seeded group, sorts it by delay and loads it into an OutboundListModel. Each
 * iteration then copies the previous group, rewrites random delays without timing that work,
 * re-sorts the copy and applies it, so the model diffs against its last state. The copy becomes
 * the base of the next iteration, so changes pile up across iterations. The file benchmark writes
 * a JSON profile once and times readProfileProxies while a loop gap detector records event loop
 * stalls.
 */
#include "features/proxy/keep_top/profile_proxies.h"
#include "features/proxy/overview/outbound_list_model.h"
#include "features/proxy/overview/proxies_sorting.h"

#include "../tests/profile/loop_gap.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <random>

using namespace wendrake;

namespace {

// Size of every generated group and of the written profile.
constexpr int kOutbounds = 50'000;

// Builds a selectable group whose tags are unique through the index, with one of three prefixes
// chosen by i % 3. A random delay from 0 to 3000 goes into both the URL test delay and the sort
// delay, and the country code alternates between odd and even indices.
std::shared_ptr<qcore::OutboundGroup> bigGroup(std::mt19937 &random)
{
    static const char *const flags[] = {"\U0001F1E9\U0001F1EA", "\U0001F1F3\U0001F1F1", "\U0001F1FA\U0001F1F8"};
    auto g = std::make_shared<qcore::OutboundGroup>();
    g->set_tag("select");
    g->set_selectable(true);
    std::uniform_int_distribution<int> delay(0, 3000);
    for (int i = 0; i < kOutbounds; ++i) {
        auto *o = g->add_items();
        o->set_tag(std::string(flags[i % 3]) + " node-" + std::to_string(i));
        o->set_tagdisplay(o->tag());
        o->set_type("vless");
        const int d = delay(random);
        o->set_urltestdelay(d);
        o->set_sortdelay(d);
        o->mutable_ipinfo()->set_country_code(i % 2 ? "DE" : "NL");
    }
    return g;
}

// One group event through the sort and the model's diff; `changedPerMille` of the delays change
// between events, or (0) the order is turned upside down.
void groupEvent(benchmark::State &state, int changedPerMille, bool sortOnly = false)
{
    // A fixed seed gives every run the same group and the same sequence of changed rows.
    std::mt19937 random(42);
    auto current = bigGroup(random);
    sortOutbounds(*current, ProxiesSort::delay, std::nullopt);
    OutboundListModel model;
    model.apply(current);
    std::uniform_int_distribution<int> row(0, kOutbounds - 1);
    // Changed delays start at 1, while the initial delays can be 0.
    std::uniform_int_distribution<int> delay(1, 3000);
    bool reversed = false;
    for (auto _ : state) {
        state.PauseTiming();
        // The previous group is released outside the measured part: its memory is the reader's.
        auto next = std::make_shared<qcore::OutboundGroup>(*current);
        if (changedPerMille > 0) {
            // Integer arithmetic: 50,000 * 10 / 1000 gives 500 rewrites and 100 per mille gives
            // 5,000. Rows are drawn with replacement, so fewer distinct rows may change.
            for (int i = 0; i < kOutbounds * changedPerMille / 1000; ++i) {
                auto *o = next->mutable_items(row(random));
                const int d = delay(random);
                o->set_urltestdelay(d);
                o->set_sortdelay(d);
            }
        }
        state.ResumeTiming();
        if (changedPerMille > 0) {
            sortOutbounds(*next, ProxiesSort::delay, std::nullopt);
        } else {
            // With no changed delays, alternating between name and delay order makes each event
            // reorder the whole list relative to the previous one.
            reversed = !reversed;
            sortOutbounds(*next, reversed ? ProxiesSort::name : ProxiesSort::delay, std::nullopt);
        }
        // With sortOnly set, the model keeps the first group, so the rows counter reflects only
        // the initial apply.
        if (!sortOnly)
            model.apply(next);
        state.PauseTiming();
        current = std::move(next);
        state.ResumeTiming();
    }
    // Rows the model holds after the last applied group.
    state.counters["rows"] = model.rowCount();
}

} // namespace

static void BM_GroupEventOnePercentChanged(benchmark::State &state)
{
    groupEvent(state, 10);
}
BENCHMARK(BM_GroupEventOnePercentChanged)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_GroupEventTenPercentChanged(benchmark::State &state)
{
    groupEvent(state, 100);
}
BENCHMARK(BM_GroupEventTenPercentChanged)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sort's share of the ten-percent event.
static void BM_SortTenPercentChanged(benchmark::State &state)
{
    groupEvent(state, 100, true);
}
BENCHMARK(BM_SortTenPercentChanged)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_GroupEventFullResort(benchmark::State &state)
{
    groupEvent(state, 0);
}
BENCHMARK(BM_GroupEventFullResort)->Unit(benchmark::kMillisecond)->UseRealTime();

// 50,000 proxies read from a configuration file: the loop stays free while a worker parses.
static void BM_ReadProfileProxies(benchmark::State &state)
{
    // The directory and the file in it are removed when dir goes out of scope. The file is written
    // once before timing, so every iteration reads the same bytes.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.json"));
    nlohmann::json outbounds = nlohmann::json::array();
    for (int i = 0; i < kOutbounds; ++i)
        outbounds.push_back({{"type", "vless"},
                             {"tag", "node-" + std::to_string(i)},
                             {"server", "10.0.0.1"},
                             {"server_port", 443},
                             {"uuid", "00000000-0000-4000-8000-000000000000"},
                             {"tls", {{"enabled", true}, {"server_name", "cdn.example.com"}}}});
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray::fromStdString(nlohmann::json{{"outbounds", outbounds}}.dump()));
    file.close();
    test::LoopGapDetector loop;
    size_t count = 0;
    for (auto _ : state) {
        loop.start();
        // waitFor runs the event loop until the task finishes, which lets the detector see any
        // stall while the worker parses.
        const auto proxies = QCoro::waitFor(readProfileProxies(path));
        loop.stop();
        // A read that returns no value is counted as 0 proxies rather than reported as an error.
        count = proxies ? proxies->size() : 0;
    }
    // Only the last iteration's count is reported.
    state.counters["proxies"] = double(count);
    state.counters["longest_loop_gap_ms"] = double(loop.longestGapMs());
    state.counters["longest_loop_busy_ms"] = loop.longestBusyMs();
}
BENCHMARK(BM_ReadProfileProxies)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    // Created before any benchmark runs, so the event loop that waitFor spins has an application
    // instance.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
