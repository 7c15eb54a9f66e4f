// Start-up against a bare Material window of the same Qt, platform and renderer: the median
// time from process start to the first frame (and to the first frame of the root view) and the
// resident memory 10 s after that frame, over 10 alternating starts, for each renderer.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

// Reads CLOCK_MONOTONIC as nanoseconds. startup_subject prints times from the same clock, so the
// times it prints can be subtracted directly from the launch time taken here.
long long monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Results of one start. A value of -1 means the value was never measured, and median() drops such
// values.
struct Start {
    double firstFrameMs = -1;
    double rootFrameMs = -1;
    double rssMb = -1;
};

// Reads the VmRSS line of /proc/<pid>/status, which is given in kB, and divides by 1024 to get MB;
// "VmRSS:   51200 kB" gives 50. Returns -1 if the file cannot be opened or has no such line, as
// happens once the process is gone.
double rssMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// Starts the subject with mode as its only argument and parses stdout lines of the form "<name>
// <monotonic ns>". It waits up to 60 s for "frame", and in app mode also for "root-frame". It then
// sleeps 10 s, samples resident memory and kills the process.
Start startOnce(const QString &subject, const QString &mode, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // Taken just before start(), so the measured times include creating the process.
    const long long launched = monotonicNs();
    process.start(subject, {mode});
    Start start;
    const bool bare = mode == QLatin1String("bare");
    const long long deadline = launched + 60'000'000'000LL;
    QByteArray pending;
    while (monotonicNs() < deadline && (start.firstFrameMs < 0 || (!bare && start.rootFrameMs < 0))) {
        // Returns after at most 200 ms even without output, so the deadline and the process state
        // are checked regularly.
        process.waitForReadyRead(200);
        pending += process.readAllStandardOutput();
        // Output can arrive in pieces. Only complete lines are parsed; an unfinished tail stays in
        // pending until the next read.
        while (pending.contains('\n')) {
            const qsizetype nl = pending.indexOf('\n');
            const QList<QByteArray> parts = pending.left(nl).split(' ');
            pending.remove(0, nl + 1);
            if (parts.size() != 2)
                continue;
            // Launch at 1000000000 ns and "frame 1250000000" give 250 ms.
            const double ms = double(parts[1].toLongLong() - launched) / 1e6;
            if (parts[0] == "frame")
                start.firstFrameMs = ms;
            else if (parts[0] == "root-frame")
                start.rootFrameMs = ms;
        }
        // A subject that exits before reporting ends the wait, and its missing fields stay -1.
        if (process.state() == QProcess::NotRunning)
            break;
    }
    // The bare window has no root view, so its first frame serves as both times.
    if (bare)
        start.rootFrameMs = start.firstFrameMs;
    // Memory is sampled 10 s after the wait ends, so start-up work that finishes after the first
    // frame is counted too.
    QThread::sleep(10);
    start.rssMb = rssMb(process.processId());
    process.kill();
    process.waitForFinished(5000);
    return start;
}

// Takes its own copy, drops negative (unmeasured) values, sorts, and returns the middle value or
// the mean of the two middle ones. For example {3, -1, 1, 2, 4} becomes {1, 2, 3, 4} and gives
// 2.5. Returns -1 when nothing is left.
double median(std::vector<double> values)
{
    std::erase_if(values, [](double v) { return v < 0; });
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_Startup(benchmark::State &state, const char *backend)
{
    const QString subject = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("startup_subject"));
    // Each renderer run gets a fresh home and fresh XDG directories, so no data from the user or
    // from earlier runs is seen. The directory is removed when this function returns.
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    // Uses offscreen only when the caller has not chosen a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The opengl capture removes QT_QUICK_BACKEND so that Qt's default renderer is used.
    if (QByteArray(backend) == "software")
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    else
        env.remove(QStringLiteral("QT_QUICK_BACKEND"));

    for (auto _ : state) {
        // A first start makes the database, as an installed program has it.
        startOnce(subject, QStringLiteral("app"), env);
        std::vector<double> appFrame, appRoot, appRss, bareFrame, bareRss;
        // App and bare starts alternate, so drifts in machine load affect both alike.
        for (int i = 0; i < 10; ++i) {
            const Start app = startOnce(subject, QStringLiteral("app"), env);
            const Start bare = startOnce(subject, QStringLiteral("bare"), env);
            appFrame.push_back(app.firstFrameMs);
            appRoot.push_back(app.rootFrameMs);
            appRss.push_back(app.rssMb);
            bareFrame.push_back(bare.firstFrameMs);
            bareRss.push_back(bare.rssMb);
        }
        state.counters["app_splash_frame_ms"] = median(appFrame);
        state.counters["app_root_frame_ms"] = median(appRoot);
        state.counters["bare_frame_ms"] = median(bareFrame);
        // An app root median of 600 ms against a bare median of 300 ms gives 2.
        state.counters["root_frame_ratio"] = median(appRoot) / median(bareFrame);
        state.counters["app_rss_mb"] = median(appRss);
        state.counters["bare_rss_mb"] = median(bareRss);
        state.counters["rss_ratio"] = median(appRss) / median(bareRss);
    }
}

} // namespace

// One iteration already makes 21 starts of over 10 s each, so each capture runs exactly once.
BENCHMARK_CAPTURE(BM_Startup, software, "software")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Startup, opengl, "opengl")->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // QCoreApplication must exist before the benchmarks run, since applicationDirPath() needs it.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
