// Writing and reading the full options document, as every change of options does, and the
// whole way from the option store to the text the core is sent.
#include "core/directories/app_directories.h"
#include "core/preferences/preferences_store.h"
#include "features/route_rules/notifier/rules_notifier.h"
#include "features/settings/data/config_option_repository.h"
#include "features/settings/data/config_options.h"
#include "singbox/model/singbox_config_option.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

using wendrake::OptionJson;
using wendrake::SingboxConfigOption;

// Parses the fixture once, on first use, and hands every benchmark the same document. A fixture
// that cannot be opened aborts the whole run, so no benchmark times an empty document.
const OptionJson &fullDocument()
{
    static const OptionJson document = [] {
        QFile file(QStringLiteral(WENDRAKE_SOURCE_ROOT "/tests/config/fixtures/full_options.json"));
        if (!file.open(QIODevice::ReadOnly))
            std::abort();
        return OptionJson::parse(file.readAll().toStdString());
    }();
    return document;
}

// Built once from fullDocument. A document that fromJson rejects aborts the run, so the
// serialising benchmarks always work on the complete option set and never on an error.
const SingboxConfigOption &fullOptions()
{
    static const SingboxConfigOption options = [] {
        auto read = SingboxConfigOption::fromJson(fullDocument());
        if (!read)
            std::abort();
        return *read;
    }();
    return options;
}

void BM_ToJson(benchmark::State &state)
{
    const SingboxConfigOption &options = fullOptions();
    // Times building the JSON value only. BM_ToJsonText adds dump, so the gap between the two
    // results is the cost of writing the text.
    for (auto _ : state)
        benchmark::DoNotOptimize(options.toJson());
}
BENCHMARK(BM_ToJson);

void BM_ToJsonText(benchmark::State &state)
{
    const SingboxConfigOption &options = fullOptions();
    for (auto _ : state)
        benchmark::DoNotOptimize(options.toJson().dump());
}
BENCHMARK(BM_ToJsonText);

void BM_FromJson(benchmark::State &state)
{
    const OptionJson &document = fullDocument();
    // Reuses the document parsed once by fullDocument, so only fromJson is timed and text parsing
    // is not.
    for (auto _ : state)
        benchmark::DoNotOptimize(SingboxConfigOption::fromJson(document));
}
BENCHMARK(BM_FromJson);

void BM_RoundTripText(benchmark::State &state)
{
    const SingboxConfigOption &options = fullOptions();
    // Each iteration writes the options as text, parses that text and reads the options back: a
    // save followed by a load.
    for (auto _ : state) {
        const std::string text = options.toJson().dump();
        benchmark::DoNotOptimize(SingboxConfigOption::fromJson(OptionJson::parse(text)));
    }
}
BENCHMARK(BM_RoundTripText);

// A store in a folder of its own with 50 rules of the user's besides the built-in ones.
struct Store {
    // Declared before the container, so it is destroyed after it; the folder outlives everything
    // the container writes into it.
    QTemporaryDir dir;
    std::unique_ptr<wendrake::ProviderContainer> container;
    // Holds an empty listener on singboxConfigOptions for as long as the store lives, so that
    // option set stays watched between the benchmark's reads.
    wendrake::Subscription keep;

    Store()
    {
        using namespace wendrake;
        const QDir base(dir.path());
        // Points the application's directories at the temporary folder (first and third entries)
        // and the system temp folder, so the benchmark touches no real user data.
        container = std::make_unique<ProviderContainer>(
            std::vector<Override>{appDirectoriesProvider.overrideWithValue(Directories{base, QDir::temp(), base})});
        // Preferences open asynchronously. The constructor waits for them before anything else
        // reads the store, and a failure aborts.
        if (!QCoro::waitFor(container->future(sharedPreferencesProvider)))
            std::abort();
        keep = container->listen(ConfigOptions::singboxConfigOptions, [](const auto &, const auto &) {});
        RuleList rules;
        for (int i = 0; i < 50; ++i) {
            config::Rule rule;
            rule.set_name("rule " + std::to_string(i));
            rule.set_outbound(i % 2 ? config::block : config::direct);
            for (int d = 0; d < 4; ++d)
                rule.add_domain_suffix("site" + std::to_string(i) + "-" + std::to_string(d) + ".example");
            rule.add_ip_cidr("10." + std::to_string(i) + ".0.0/16");
            rules.push_back(rule);
        }
        // Waits for the replacement, so the first timed build already includes all 50 rules.
        QCoro::waitFor(container->read(rulesNotifierProvider)->replaceRules(std::move(rules)));
    }
};

// Never destroyed: its container must not outlive the application object at exit.
Store &store()
{
    static Store *s = new Store;
    return *s;
}

// The builder runs again from the store and the rule list.
void BM_BuildWithFiftyRules(benchmark::State &state)
{
    // store() is called before the loop, so the first call's setup, including the 50 rules, falls
    // outside the timed part.
    auto &container = *store().container;
    for (auto _ : state) {
        // Invalidating before each read makes the container build the options again rather than
        // return the cached value. Each iteration therefore times one full build.
        container.invalidate(wendrake::ConfigOptions::singboxConfigOptions);
        benchmark::DoNotOptimize(container.read(wendrake::ConfigOptions::singboxConfigOptions));
    }
}
// Nine repetitions with only aggregates reported give the mean, median and spread of one build, in
// microseconds.
BENCHMARK(BM_BuildWithFiftyRules)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

// What a connect does with the built options: the profile's override merged in, read back and
// written as the compact text the core receives.
void BM_BuildMergeAndText(benchmark::State &state)
{
    auto &container = *store().container;
    // The override touches several option groups (IPv6 mode, TLS tricks, keep-top, keep-tags and
    // the chain), so the merge has work to do in each.
    const QString profileOverride = QStringLiteral(
        R"({"ipv6-mode":"prefer_ipv4","tls-tricks":{"enable-fragment":true},"keep-top":5,"keep-top-quick":true,)"
        R"("keep-tags":["fast","de"],"chain-status":"extra_security","extra-security":{"mode":"psiphon"}})");
    for (auto _ : state) {
        container.invalidate(wendrake::ConfigOptions::singboxConfigOptions);
        // Merges the override into options built fresh after the invalidation. A failed merge
        // aborts rather than timing an error path.
        const auto merged =
            container.read(wendrake::configOptionRepositoryProvider)->fullOptionsOverrided(profileOverride);
        if (!merged)
            std::abort();
        benchmark::DoNotOptimize(merged->toJson().dump());
    }
}
BENCHMARK(BM_BuildMergeAndText)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    // An application object is created before any benchmark runs, because the store and QCoro's
    // waitFor rely on Qt's event machinery.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
