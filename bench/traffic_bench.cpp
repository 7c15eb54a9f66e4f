// Bytes per second to a loopback destination: directly, through v2ray alone
// (SOCKS5 into a shadowsocks client to ss-server) and through the stand-in
// core's mixed port (its own routing in front of the same v2ray road).
#include "live_core.h"
#include "support/test_support.h"
#include "traffic_servers.h"

#include <QByteArray>
#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace wendrake;

// 256 << 20 = 268435456 bytes, that is 256 MiB per download.
constexpr size_t kBytes = 256u << 20;
const std::string kMethod = "aes-128-gcm";
const std::string kPassword = "bench-secret";

// Holds everything the three benchmarks share. Members are built in declaration order, so ss
// exists before v2ray reads its port.
struct Roads {
    test::HttpDestination destination{"bench"};
    std::unique_ptr<test::ProxyServer> ss = test::ProxyServer::shadowsocks(kMethod, kPassword);
    std::unique_ptr<test::ProxyServer> v2ray = test::ProxyServer::v2rayShadowsocksClient(kMethod, kPassword, ss->port());
    std::unique_ptr<test::LiveEngine> engine;
    int mixedPort = test::loopbackPort();
    std::string failure;

    // Sets the core's mixed port, writes a one-line ss link to a file, starts the core on it, and
    // waits until the mixed port carries a byte. Failures are stored in failure rather than
    // thrown, so each benchmark can skip with that message.
    Roads()
    {
        QProcessEnvironment environment;
        environment.insert("DEVCORE_MIXED_PORT_ANY", "");
        engine = std::make_unique<test::LiveEngine>(QString(), environment);
        CoreClient client = engine->client();
        qcore::ChangeQuorvelSettingsRequest options;
        options.set_quorvelsettingsjson(R"({"mixed-port":)" + std::to_string(mixedPort) + "}");
        test::run(client.changeQuorvelSettings(options));
        const std::string link = "ss://" + QByteArray::fromStdString(kMethod + ":" + kPassword).toBase64().toStdString() +
                                 "@127.0.0.1:" + std::to_string(ss->port()) + "#SS";
        test::writeFile(engine->base().filePath("bench.txt"), QByteArray::fromStdString(link));
        qcore::StartRequest start;
        start.set_configpath(engine->base().filePath("bench.txt").toStdString());
        const auto reply = test::run(client.start(start));
        // Only a reply in the STARTING state counts as a start.
        if (!reply || reply->corestate() != qcore::STARTING) {
            failure = "the core did not start";
            return;
        }
        // started once the mixed port carries
        for (int i = 0; i < 200 && test::drain(mixedPort, destination.port(), 1) <= 0; ++i)
            test::waitUntil([] { return false; }, std::chrono::milliseconds(25));
        // Checked once more because the loop also ends after 200 tries without success.
        if (test::drain(mixedPort, destination.port(), 1) <= 0)
            failure = "the mixed port does not carry";
    }
};

// Built in main once QCoreApplication exists, and reset before main returns. roads() dereferences
// it without checking, so benchmarks must not run before it is made.
std::unique_ptr<Roads> made; // made in main, after the application object

Roads &roads()
{
    return *made;
}

// Each iteration downloads kBytes through proxyPort. A short download ends the benchmark with an
// error. The total is reported so the library can show bytes per second.
void run(benchmark::State &state, int proxyPort)
{
    Roads &r = roads();
    if (!r.failure.empty()) {
        state.SkipWithError(r.failure.c_str());
        return;
    }
    long long total = 0;
    for (auto _ : state) {
        const long long got = test::drain(proxyPort, r.destination.port(), kBytes);
        if (got < static_cast<long long>(kBytes)) {
            state.SkipWithError("the download broke off");
            return;
        }
        total += got;
    }
    state.SetBytesProcessed(total);
}

void BM_Direct(benchmark::State &state)
{
    // Passes 0 in place of a proxy port.
    run(state, 0);
}
void BM_V2rayAlone(benchmark::State &state)
{
    run(state, roads().v2ray->port());
}
void BM_CoreMixedPort(benchmark::State &state)
{
    run(state, roads().mixedPort);
}

// Uses real time because the work happens in other processes and sockets. MinTime(2) keeps each
// benchmark running for at least 2 s.
BENCHMARK(BM_Direct)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_V2rayAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_CoreMixedPort)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    made = std::make_unique<Roads>();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Reset here, while the application object still exists.
    made.reset(); // the engine, v2ray and the servers stop with it
    return 0;
}
