/*
 * Times importing a Base64 subscription of N vless links the way the profile store does. Each pass
 * writes the text to a temporary file on a worker thread, parses it into a profile row, and
 * inserts the row into a database in a temporary folder. A loop-gap detector records the event
 * loop's longest stall and longest busy stretch over the passes.
 */
#include "features/profile/data/profile_dao.h"
#include "features/profile/data/profile_parser.h"
#include "features/profile/data/profile_path_resolver.h"

#include "../tests/profile/loop_gap.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

using namespace wendrake;

namespace {

QByteArray subscription(int count)
{
    QByteArray out = "#profile-title: Bench\n#subscription-userinfo: upload=1; download=2; total=3; expire=4\n";
    // Address octets come from i / 250 % 250 and i % 250 + 1; for example, i = 251 gives 10.0.1.2.
    // The last octet is never 0.
    for (int i = 0; i < count; ++i)
        out += "vless://00000000-0000-4000-8000-000000000000@10.0." + QByteArray::number(i / 250 % 250) + "." +
               QByteArray::number(i % 250 + 1) + ":443?security=tls&sni=cdn.example.com&type=ws#node-" +
               QByteArray::number(i) + "\n";
    // The headers are encoded along with the links, so the parser has to decode the text before it
    // can read either.
    return out.toBase64();
}

} // namespace

// A Base64 subscription of N proxy links: headers read, links scanned, profile named, row stored.
static void BM_ParseAndStoreSubscription(benchmark::State &state)
{
    QTemporaryDir dir;
    Db db(dir.filePath(QStringLiteral("db.sqlite")));
    ProfileDao dao(db);
    ProfilePathResolver paths(dir.path());
    ProfileParser parser(std::make_shared<AppHttpClient>(QStringLiteral("bench")), CoreFetch{});
    // The text as the user pasted it or the file held it.
    const QString content = QString::fromLatin1(subscription(int(state.range(0))));
    test::LoopGapDetector loop;
    for (auto _ : state) {
        loop.start();
        // A new id each pass keeps temporary files and rows from colliding with earlier passes.
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // As the profile store writes it: encoded and written on a worker.
        auto writing = QtConcurrent::run([&] { return bool(paths.writeTempFile(id, content.toUtf8())); });
        if (!QCoro::waitFor(qCoro(writing).waitForFinished())) {
            state.SkipWithError("temporary file not written");
            break;
        }
        // The parser gets both the text and the temporary file's path. Any failure stops the run
        // with the error as the reason.
        auto row = QCoro::waitFor(parser.addLocal(content, id, *paths.tempFile(id), std::nullopt));
        if (!row) {
            state.SkipWithError(row.error().toString().toStdString().c_str());
            break;
        }
        auto stored = QCoro::waitFor(dao.insert(*row));
        if (!stored) {
            state.SkipWithError(stored.error().toString().toStdString().c_str());
            break;
        }
        loop.stop();
        QFile::remove(*paths.tempFile(id));
    }
    // The gap is reported in whole milliseconds and the busy time as a fraction.
    state.counters["longest_loop_gap_ms"] = double(loop.longestGapMs());
    state.counters["longest_loop_busy_ms"] = loop.longestBusyMs();
    // Links per second across all passes.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseAndStoreSubscription)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
