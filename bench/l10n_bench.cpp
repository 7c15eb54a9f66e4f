/*
 * Times the translation layer: text and find over 10,000 random keys, a few typed accessors, and
 * parsing a whole locale file. Each lookup benchmark builds its own Translations. The load
 * benchmarks parse the English resource, either as English or relabelled as another locale.
 */
#include "core/localization/catalogue.h"
#include "core/localization/translations.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <random>

using namespace wendrake;

namespace {

// 10,000 keys drawn at random (fixed seed) from the English catalogue.
QStringList randomKeys()
{
    // A fixed seed gives the same keys on every run. Keys can repeat, since each of the 10,000
    // draws is independent.
    const QStringList &keys = l10n::englishSchema().keys;
    std::mt19937 random(1122);
    std::uniform_int_distribution<qsizetype> pick(0, keys.size() - 1);
    QStringList out;
    for (int i = 0; i < 10000; ++i)
        out.append(keys[pick(random)]);
    return out;
}

// A locale file as large as English: every key, English's texts.
QByteArray fullLocaleFile()
{
    QFile file(QStringLiteral(":/i18n/en.json"));
    file.open(QIODevice::ReadOnly);
    // Relabelling the English file lets parseLocale do its full work on a file that has every key.
    return file.readAll().replace("\"locale\": \"en\"", "\"locale\": \"de\"");
}

} // namespace

static void BM_FlatLookup10000(benchmark::State &state)
{
    const Translations t;
    const QStringList keys = randomKeys();
    // The parameters cover the placeholder names n, count, name and days, so texts that use any of
    // them get filled in.
    const QVariantMap params = {{"n", 3}, {"count", 3}, {"name", "Home"}, {"days", 2}};
    for (auto _ : state) {
        for (const QString &key : keys)
            benchmark::DoNotOptimize(t.text(key, params));
    }
    state.SetItemsProcessed(state.iterations() * keys.size());
}
BENCHMARK(BM_FlatLookup10000)->Unit(benchmark::kMillisecond);

static void BM_FindOnly10000(benchmark::State &state)
{
    const Translations t;
    const QStringList keys = randomKeys();
    for (auto _ : state) {
        for (const QString &key : keys)
            benchmark::DoNotOptimize(t.find(key));
    }
    state.SetItemsProcessed(state.iterations() * keys.size());
}
BENCHMARK(BM_FindOnly10000)->Unit(benchmark::kMillisecond);

static void BM_TypedLookup(benchmark::State &state)
{
    const Translations t;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.common.appTitle());
        benchmark::DoNotOptimize(t.pages.profiles.msg.update.bulkSuccess(3));
        benchmark::DoNotOptimize(t.dialogs.newVersion.msg());
        benchmark::DoNotOptimize(t.errors.download.serverError.why(503));
    }
    // Four lookups per iteration, matching the four calls above.
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_TypedLookup);

static void BM_LoadFullLocaleFile(benchmark::State &state)
{
    const QByteArray file = fullLocaleFile();
    const auto &schema = l10n::englishSchema();
    const auto &english = l10n::englishTexts();
    for (auto _ : state)
        benchmark::DoNotOptimize(l10n::parseLocale(file, schema, english, QStringLiteral("de")));
    // Reporting bytes gives throughput for a file the size of English.
    state.SetBytesProcessed(state.iterations() * file.size());
}
BENCHMARK(BM_LoadFullLocaleFile)->Unit(benchmark::kMillisecond);

static void BM_LoadEnglish(benchmark::State &state)
{
    QFile f(QStringLiteral(":/i18n/en.json"));
    f.open(QIODevice::ReadOnly);
    const QByteArray file = f.readAll();
    for (auto _ : state)
        benchmark::DoNotOptimize(l10n::parseEnglish(file));
    state.SetBytesProcessed(state.iterations() * file.size());
}
BENCHMARK(BM_LoadEnglish)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
