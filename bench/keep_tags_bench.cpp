// The keep-tags dialog over 50,000 proxies: each change (a search keystroke, a region, a sort, a
// status flip, a live update of 1 % of the delays) derived again with the shown rows' diff.
#include "features/proxy/keep_top/keep_tags_model.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <random>

using namespace wendrake;

namespace {

constexpr int kProxies = 50'000;
// Indexed by i % 6. The last, empty entry leaves every sixth tag without a prefix.
const char *const kFlags[] = {"\U0001F1E9\U0001F1EA", "\U0001F1F3\U0001F1F1", "\U0001F1FA\U0001F1F8",
                              "\U0001F1EB\U0001F1F7", "\U0001F1EF\U0001F1F5", ""};
// Indexed by i % 7 while the prefixes cycle by 6, so a tag's prefix and its exit country code do
// not line up.
const char *const kCodes[] = {"de", "nl", "us", "fr", "jp", "ca", "tr"};
const char *const kTypes[] = {"vless", "vmess", "trojan", "shadowsocks", "hysteria2"};

struct Fixture {
    std::vector<KeepTagsState::Proxy> proxies;
    std::shared_ptr<qcore::OutboundGroup> live;
    std::unique_ptr<KeepTagsModel> model;
    // A fixed seed makes the delays, and the rows changed in the live update, the same on every
    // run.
    std::mt19937 random{7};

    Fixture()
    {
        live = std::make_shared<qcore::OutboundGroup>();
        live->set_tag("select");
        std::uniform_int_distribution<int> delay(0, 2500);
        for (int i = 0; i < kProxies; ++i) {
            const std::string tag = std::string(kFlags[i % 6]) + " node-" + std::to_string(i) + " \u00A7 sub";
            proxies.push_back({QString::fromStdString(tag), QString::fromLatin1(kTypes[i % 5])});
            // A tenth sleeps.
            if (i % 10 == 9)
                continue;
            auto *o = live->add_items();
            o->set_tag(tag);
            o->set_tagdisplay(tag);
            o->set_type("VLESS");
            o->set_urltestdelay(delay(random));
            o->set_downloadspeed(i * 37 % 9000);
            o->set_uploadspeed(i * 53 % 7000);
            // The exit country the core found, for most.
            if (i % 4)
                o->mutable_ipinfo()->set_country_code(kCodes[i % 7]);
        }
        KeepTagsHost host;
        // Proxies 3 and 400 start out as the selected tags.
        model = std::make_unique<KeepTagsModel>(proxies, QStringList{proxies[3].tag, proxies[400].tag}, std::move(host),
                                                defaultKeepTagsTimings());
        // The fixture is derived once here, so each benchmark times only the change it makes, not
        // the first build.
        model->setLive(live);
        model->rebuild();
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_SearchKeystroke(benchmark::State &state)
{
    auto &m = *fixture().model;
    const QStringList steps{QStringLiteral("n"), QStringLiteral("no"), QStringLiteral("node-1"), QStringLiteral("node-12"),
                            QStringLiteral("node-1"), QString()};
    int at = 0;
    // Cycles through typing and deleting, ending on the empty search. The reset after the loop
    // shows every row again for the benchmarks that follow.
    for (auto _ : state)
        m.setSearch(steps[at++ % steps.size()]);
    m.setSearch(QString());
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_RegionFacet(benchmark::State &state)
{
    auto &m = *fixture().model;
    bool on = false;
    for (auto _ : state) {
        // Alternating between two countries and none makes every iteration a real change to the
        // filter.
        on = !on;
        m.setCountryFilter(on ? QStringList{QStringLiteral("DE"), QStringLiteral("JP")} : QStringList());
    }
    m.setCountryFilter({});
}
BENCHMARK(BM_RegionFacet)->Unit(benchmark::kMillisecond);

void BM_Sort(benchmark::State &state)
{
    auto &m = *fixture().model;
    const KeepTagsSort sorts[] = {KeepTagsSort::ping, KeepTagsSort::download, KeepTagsSort::upload, KeepTagsSort::profile};
    int at = 0;
    // Cycles through four orders, so no iteration repeats the previous sort. Restoring the profile
    // order afterwards leaves the fixture as the other benchmarks expect it.
    for (auto _ : state)
        m.setSort(sorts[at++ % 4]);
    m.setSort(KeepTagsSort::profile);
}
BENCHMARK(BM_Sort)->Unit(benchmark::kMillisecond);

void BM_StatusFlip(benchmark::State &state)
{
    auto &m = *fixture().model;
    for (auto _ : state)
        m.flipStatus(KeepTagsStatus::paused);
}
BENCHMARK(BM_StatusFlip)->Unit(benchmark::kMillisecond);

void BM_LiveUpdateOnePercent(benchmark::State &state)
{
    auto &f = fixture();
    // Sorting by ping makes the delay changes move rows, not only their values.
    f.model->setSort(KeepTagsSort::ping);
    // Rows are drawn from the live items (45,000), not from all proxies.
    std::uniform_int_distribution<int> row(0, f.live->items_size() - 1), delay(1, 2500);
    std::shared_ptr<qcore::OutboundGroup> previous;
    for (auto _ : state) {
        state.PauseTiming();
        // The group before is released outside the measured part: the overview, its reader,
        // holds it as well.
        previous.reset();
        previous = f.live;
        // A fresh copy each round gives the model a new group object. kProxies / 100 = 500 random
        // items get new delays; a row picked twice counts once.
        auto next = std::make_shared<qcore::OutboundGroup>(*f.live);
        for (int i = 0; i < kProxies / 100; ++i)
            next->mutable_items(row(f.random))->set_urltestdelay(delay(f.random));
        f.live = next;
        state.ResumeTiming();
        // Only handing over the new group and deriving the rows again is timed.
        f.model->setLive(next);
        f.model->rebuild();
    }
    f.model->setSort(KeepTagsSort::profile);
}
BENCHMARK(BM_LiveUpdateOnePercent)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
