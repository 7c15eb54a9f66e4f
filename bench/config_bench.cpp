// Writing and reading the full options document, as every change of options does.
#include "singbox/model/singbox_config_option.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <cstdlib>

namespace {

using wendrake::OptionJson;
using wendrake::SingboxConfigOption;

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
    for (auto _ : state)
        benchmark::DoNotOptimize(SingboxConfigOption::fromJson(document));
}
BENCHMARK(BM_FromJson);

void BM_RoundTripText(benchmark::State &state)
{
    const SingboxConfigOption &options = fullOptions();
    for (auto _ : state) {
        const std::string text = options.toJson().dump();
        benchmark::DoNotOptimize(SingboxConfigOption::fromJson(OptionJson::parse(text)));
    }
}
BENCHMARK(BM_RoundTripText);

} // namespace

BENCHMARK_MAIN();
