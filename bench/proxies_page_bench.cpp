// The proxies page over 50,000 outbounds in an offscreen window with the software renderer. For
// the open, the group events and the first scroll the group comes from a repository that sends it
// as the core does: whole groups. The "streaming" scroll runs over the real path instead: the
// stand-in core (its engine program, over mutual TLS) started with 50,000 outbounds and its
// delay-stream switch set, new delays for 1 % of them every 100 ms, read by the core service and
// the proxy repository as the program does. SPIKES=<ms> prints each frame slower than that with
// its start on the monotonic clock, to find it in `perf record -k CLOCK_MONOTONIC`.
// REORDER=1 makes the scripted group events reorder the page; SCRIPTED_ONLY=1 leaves out the
// stand-in's part.
// COUNT_ITEMS=1 prints how many items the window and one row are made of. The scrolls keep a 60 Hz
// display's pace; BACK_TO_BACK=1 scrolls as fast as pictures come (see `scroll`).
// BACKGROUND_PRIORITY=<steps> lowers the threads that work behind the window by that much instead
// of the program's (0 leaves them as they are).
#include "core/directories/app_directories.h"
#include "core/preferences/preferences_store.h"
#include "core/theme/theme_controller.h"
#include "core/utils/background_priority.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/proxy/active/active_proxy_notifier.h"
#include "features/proxy/data/proxy_repository.h"
#include "features/proxy/notifier/deep_search_prompt.h"
#include "features/proxy/overview/main_outbounds_notifier.h"
#include "features/proxy/overview/proxies_overview_notifier.h"
#include "live_core.h"
#include "quorvelcore/facade/quorvel_core_service_provider.h"
#include "quorvelcore/group_recycler.h"
#include "support/engine_core_interface.h"
#include "support/scripted_proxy_repository.h"
#include "support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <future>
#include <iterator>
#include <random>
#include <sstream>
#include <thread>

#include <time.h>
#include <unistd.h>

void qml_register_types_Wendrake();

using namespace wendrake;

namespace {

constexpr int kOutbounds = 50'000;

// Hands each group to the page's listener as the core's stream hands over a message it read; the
// copies the scripted stream keeps for late listeners are not the page's work.
class BenchRepository : public test::ScriptedProxyRepository {
public:
    Stream<ProxyGroupResult> watchProxies() override
    {
        const auto scripted = ScriptedProxyRepository::watchProxies();
        return Stream<ProxyGroupResult>([this, scripted](StreamSink<ProxyGroupResult> sink) {
            m_sink = sink;
            return scripted.listen(std::move(sink));
        });
    }
    void send(qcore::OutboundGroup group)
    {
        if (m_sink.onValue)
            m_sink.onValue(ProxyGroupResult(std::move(group)));
    }

private:
    StreamSink<ProxyGroupResult> m_sink;
};

const char *const kFlags[] = {"\U0001F1E9\U0001F1EA", "\U0001F1F3\U0001F1F1", "\U0001F1FA\U0001F1F8",
                              "\U0001F1EB\U0001F1F7"};
const char *const kCountries[] = {"de", "nl", "us", "fr"};

// NO_FLAGS=1 leaves the flag emoji out of the names, to tell their glyphs' cost from the rest.
std::string tagOf(int i)
{
    static const bool flags = !qEnvironmentVariableIsSet("NO_FLAGS");
    return (flags ? std::string(kFlags[i % 4]) + " " : std::string()) + "proxy " + std::to_string(i);
}

qcore::OutboundGroup bigGroup(std::mt19937 &random)
{
    qcore::OutboundGroup g;
    g.set_tag("select");
    g.set_selectable(true);
    std::uniform_int_distribution<int> delay(40, 2500);
    for (int i = 0; i < kOutbounds; ++i) {
        auto *o = g.add_items();
        o->set_tag(tagOf(i));
        o->set_type("VLESS");
        o->set_status(qcore::READY);
        o->set_urltestdelay(i % 17 == 0 ? 65000 : delay(random));
        o->set_sortdelay(o->urltestdelay());
        o->mutable_ipinfo()->set_ip("198.51.100.1");
        o->mutable_ipinfo()->set_country_code(kCountries[i % 4]);
    }
    return g;
}

// The repository the program uses, over the core service; it counts the groups that reach the
// page and notes when one with exit addresses came.
class CountingRepository : public ProxyRepositoryImpl {
public:
    using ProxyRepositoryImpl::ProxyRepositoryImpl;
    int arrived = 0;
    bool located = false;

    Stream<ProxyGroupResult> watchProxies() override
    {
        return ProxyRepositoryImpl::watchProxies().map([this](ProxyGroupResult result) {
            ++arrived;
            if (result && *result && (*result)->items_size() > 0 && (*result)->items(0).has_ipinfo())
                located = true;
            return result;
        });
    }
};

// The same outbounds for the stand-in core: one selector of them all first, of a kind its data
// plane does not carry, so that it opens nothing and probes nothing per outbound; and the exit
// addresses its delay stream hands out. Returns the configuration's path.
QString writeCoreFiles(const QTemporaryDir &dir)
{
    nlohmann::json outbounds = nlohmann::json::array(), members = nlohmann::json::array();
    nlohmann::json addresses = nlohmann::json::object();
    for (int i = 0; i < kOutbounds; ++i) {
        const std::string tag = tagOf(i);
        outbounds.push_back(
            {{"type", "hysteria2"}, {"tag", tag}, {"server", "127.0.0.1"}, {"server_port", 9}, {"password", "p"}});
        members.push_back(tag);
        addresses[tag] = {{"ip", "198.51.100.1"}, {"country_code", kCountries[i % 4]}};
    }
    const nlohmann::json selector = {{"type", "selector"}, {"tag", "select"}, {"outbounds", members}};
    outbounds.insert(outbounds.begin(), selector);
    std::ofstream(dir.filePath(QStringLiteral("ipinfo.json")).toStdString()) << addresses.dump();
    const QString config = dir.filePath(QStringLiteral("outbounds.json"));
    std::ofstream(config.toStdString()) << nlohmann::json{{"outbounds", outbounds}}.dump();
    return config;
}

// The processor time a process has used so far, in seconds.
double processorSeconds(qint64 pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // the fields after the program's name: the state is the third, user and system time the
    // 14th and 15th
    std::istringstream fields(text.substr(std::min(text.size(), text.rfind(')') + 2)));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14)
            ticks += std::stod(field);
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// Where a frame's time went: moving the list (new rows and their bindings), the wait up to the
// synchronisation (polish, animations, posted events), the synchronisation, and the drawing.
struct Phases {
    // `late`: from the display's tick to the step, while the loop finished what it had in hand
    double late = 0;
    // the loop's wait for a processor from the end of the frame before up to the step
    double lateRunnable = 0;
    double move = 0, toSync = 0, sync = 0, render = 0;
    // The event loop's processor time in the frame, and its time runnable but waiting for a
    // processor; the rest of the frame it slept (on a lock, or with nothing to do).
    double processor = 0, runnable = 0;
};

// This thread's time waiting for a processor while runnable (Linux scheduler statistics).
double threadRunnableMs()
{
    static const QString path = QStringLiteral("/proc/self/task/%1/schedstat").arg(gettid());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() / 1e6 : 0;
}

double threadProcessorMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Frames {
    std::vector<double> ms;
    std::vector<Phases> phases;
    void report(const char *what, const char *unit = "frames") const
    {
        if (ms.empty()) {
            std::printf("%s: no %s\n", what, unit);
            return;
        }
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        const double p99 = sorted[std::min(sorted.size() - 1, size_t(double(sorted.size()) * 0.99))];
        const auto worst = std::max_element(ms.begin(), ms.end()) - ms.begin();
        std::printf(
            "%s: %zu %s, worst %.1f ms (number %td), 99th percentile %.1f ms, median %.1f ms, over 16 ms: %zu\n", what,
            sorted.size(), unit, sorted.back(), worst + 1, p99, sorted[sorted.size() / 2],
            size_t(std::count_if(sorted.begin(), sorted.end(), [](double v) { return v > 16.0; })));
        if (phases.size() != ms.size())
            return;
        // What the slow frames spent their time on: the loop's own work, a wait for a processor
        // (another thread or program ran), or sleeping (waiting on something else).
        size_t working = 0, crowded = 0, sleeping = 0, late = 0, slow = 0;
        for (size_t i = 0; i < ms.size(); ++i) {
            if (ms[i] <= 16.0)
                continue;
            ++slow;
            const Phases &p = phases[i];
            working += p.processor > 16.0;
            crowded += p.runnable + p.lateRunnable > 4.0;
            sleeping += ms[i] - p.late - p.processor - p.runnable > 4.0;
            late += p.late > 4.0;
        }
        if (slow > 0)
            std::printf("  of the %zu over 16 ms: %zu stepped over 4 ms after their tick, %zu with over 16 ms of the "
                        "loop's processor time, %zu waited over 4 ms for a processor, %zu slept over 4 ms after the "
                        "step\n",
                        slow, late, working, crowded, sleeping);
        std::vector<size_t> order(ms.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return ms[a] > ms[b]; });
        for (size_t i = 0; i < std::min<size_t>(8, order.size()) && ms[order[i]] > 16.0; ++i) {
            const Phases &p = phases[order[i]];
            std::printf(
                "  frame %zu: %.1f ms = late %.1f + move %.1f + to sync %.1f + sync %.1f + draw %.1f + rest %.1f "
                "(processor %.1f, waiting for one %.1f, and %.1f before the step)\n",
                order[i] + 1, ms[order[i]], p.late, p.move, p.toSync, p.sync, p.render,
                ms[order[i]] - p.late - p.move - p.toSync - p.sync - p.render, p.processor, p.runnable, p.lateRunnable);
        }
    }
};

// A display asks for a picture every 16.7 ms. The offscreen platform has no display: after a
// request for a picture it waits a fixed 5 ms of its own instead (QT_QPA_UPDATE_IDLE_TIME), which
// is neither the program's work nor a display's pace.
constexpr double kDisplayTickMs = 1000.0 / 60;

bool backToBack()
{
    return qEnvironmentVariableIsSet("BACK_TO_BACK");
}

// A display shows pictures on its ticks only: a picture asked for between two ticks (a group's
// rows changed) is drawn at the next one, with the step. Without this gate the offscreen platform
// would draw it at once, a frame no display shows. OFF_TICK_FRAMES=1 lets it.
class TickGate : public QObject {
public:
    explicit TickGate(QQuickWindow &window) : m_window(window)
    {
        if (!qEnvironmentVariableIsSet("OFF_TICK_FRAMES"))
            window.installEventFilter(this);
    }
    ~TickGate() override { m_window.removeEventFilter(this); }
    bool open = true;
    int held = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::UpdateRequest || open)
            return false;
        ++held;
        return true;
    }

private:
    QQuickWindow &m_window;
};

// Scrolls the list from top to bottom in steps of `step` pixels, one frame each, on the ticks of a
// 60 Hz display; a frame is the time from its tick to the swap of its picture (the loop's work
// still in hand at the tick, layout, new rows, sync and drawing), so one over 16 ms missed its
// tick. A frame that misses one makes the next step wait for the tick after, as on a display.
// BACK_TO_BACK=1 steps again as soon as a picture is swapped, with the platform's own wait in
// every frame, and times each frame from its step.
Frames scroll(QQuickWindow &window, QQuickItem &list, double step, const std::function<void()> &between)
{
    Frames frames;
    QElapsedTimer clock;
    bool swapped = false;
    double beforeSync = 0, afterSync = 0, beforeRender = 0, afterRender = 0;
    const auto at = [&](double &mark) { return [&] { mark = double(clock.nsecsElapsed()) / 1e6; }; };
    const QList<QMetaObject::Connection> connections{
        QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { swapped = true; }),
        QObject::connect(&window, &QQuickWindow::beforeSynchronizing, at(beforeSync)),
        QObject::connect(&window, &QQuickWindow::afterSynchronizing, at(afterSync)),
        QObject::connect(&window, &QQuickWindow::beforeRendering, at(beforeRender)),
        QObject::connect(&window, &QQuickWindow::afterRendering, at(afterRender)),
    };
    const double end = list.property("contentHeight").toDouble() - list.height();
    const bool paced = !backToBack();
    TickGate gate(window);
    QElapsedTimer display;
    display.start();
    double tick = 0;
    for (double y = 0; y <= end; y += step) {
        between();
        // A step that moves nothing draws nothing, and no picture would come.
        if (list.property("contentY").toDouble() == y)
            continue;
        const double runnableAtWait = threadRunnableMs();
        if (paced) {
            const double now = double(display.nsecsElapsed()) / 1e6;
            tick = tick + kDisplayTickMs > now ? tick + kDisplayTickMs : now + kDisplayTickMs;
            // The loop goes on with its events up to the tick, and with any that holds it past.
            // Qt's timers count whole milliseconds; the rest is slept.
            bool due = false;
            gate.open = false;
            QTimer::singleShot(int(tick - now), Qt::PreciseTimer, &list, [&due] { due = true; });
            while (!due)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (const double rest = tick - double(display.nsecsElapsed()) / 1e6; rest > 0)
                std::this_thread::sleep_for(std::chrono::nanoseconds(qint64(rest * 1e6)));
        }
        gate.open = true;
        swapped = false;
        timespec began{};
        clock_gettime(CLOCK_MONOTONIC, &began);
        const double processorBefore = threadProcessorMs();
        const double runnableBefore = threadRunnableMs();
        const double late = paced ? double(display.nsecsElapsed()) / 1e6 - tick : 0;
        clock.start();
        list.setProperty("contentY", y);
        const double moved = double(clock.nsecsElapsed()) / 1e6;
        window.requestUpdate();
        while (!swapped)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        frames.ms.push_back(late + double(clock.nsecsElapsed()) / 1e6);
        if (qEnvironmentVariableIsSet("SPIKES") && frames.ms.back() > qEnvironmentVariable("SPIKES").toDouble())
            std::fprintf(stderr, "spike %.6f %.3f\n", double(began.tv_sec) + double(began.tv_nsec) / 1e9 - late / 1e3,
                         frames.ms.back());
        frames.phases.push_back({late, runnableBefore - runnableAtWait, moved, beforeSync - moved,
                                 afterSync - beforeSync, afterRender - beforeRender,
                                 threadProcessorMs() - processorBefore, threadRunnableMs() - runnableBefore});
    }
    for (const auto &connection : connections)
        QObject::disconnect(connection);
    if (paced)
        std::printf("pictures asked for between ticks, drawn at the next: %d\n", gate.held);
    return frames;
}

// The page over `container`, from the route to the first frame with rows; null when it cannot
// be made.
// The items under `item`, counted by class into `kinds`.
int countItems(QQuickItem &item, QMap<QString, int> &kinds)
{
    int n = 1;
    ++kinds[QString::fromLatin1(item.metaObject()->className())];
    for (QQuickItem *child : item.childItems())
        n += countItems(*child, kinds);
    return n;
}

QQuickItem *firstTile(QQuickItem &item)
{
    if (QString::fromLatin1(item.metaObject()->className()).startsWith(QStringLiteral("ProxyTile_")))
        return &item;
    for (QQuickItem *child : item.childItems())
        if (QQuickItem *found = firstTile(*child))
            return found;
    return nullptr;
}

// Every item a frame walks, and what one row is made of.
void printItemCounts(QQuickItem &root)
{
    QMap<QString, int> all, kinds;
    std::printf("items in the window: %d\n", countItems(root, all));
    if (QQuickItem *tile = firstTile(root)) {
        std::printf("items in a row: %d\n", countItems(*tile, kinds));
        for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
            std::printf("  %s %d\n", qPrintable(it.key()), it.value());
    }
}

std::unique_ptr<QQuickItem> openPage(QQmlEngine &engine, QQuickWindow &window, ProviderContainer &container,
                                     const char *what)
{
    QElapsedTimer open;
    open.start();
    QQmlComponent pageComponent(
        &engine, QUrl(QStringLiteral("qrc:/qt/qml/Wendrake/features/proxy/overview/ProxiesOverviewPage.qml")));
    const QVariantMap properties{{QStringLiteral("container"), QVariant::fromValue<QObject *>(&container)}};
    std::unique_ptr<QQuickItem> page(qobject_cast<QQuickItem *>(pageComponent.createWithInitialProperties(properties)));
    if (!page) {
        std::fprintf(stderr, "%s\n", qPrintable(pageComponent.errorString()));
        return page;
    }
    page->setParentItem(window.contentItem());
    page->setSize(QSizeF(1280, 720));
    QQuickItem *list = page->findChild<QQuickItem *>(QStringLiteral("proxyList"));
    bool rows = false;
    const auto firstRows = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] {
        rows = list && list->isVisible() && list->property("count").toInt() > 0;
    });
    while (!rows)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QObject::disconnect(firstRows);
    if (qEnvironmentVariableIsSet("COUNT_ITEMS"))
        printItemCounts(*window.contentItem());
    std::printf("%s: %.0f ms from the route to the first frame with rows (%d outbounds, %d lines)\n", what,
                double(open.nsecsElapsed()) / 1e6, kOutbounds, list->property("count").toInt());
    return page;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    if (!backToBack())
        qputenv("QT_QPA_UPDATE_IDLE_TIME", "0"); // the scroll keeps a display's pace itself
    QGuiApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    setBackgroundPriority(qEnvironmentVariableIsSet("BACKGROUND_PRIORITY")
                              ? qEnvironmentVariableIntValue("BACKGROUND_PRIORITY")
                              : kProgramBackgroundPriority);
    // BACKGROUND_IDLE=0 keeps them out of the idle class, which the program uses.
    setBackgroundIdle(qEnvironmentVariable("BACKGROUND_IDLE", QStringLiteral("1")) != QLatin1String("0"));
    std::printf("threads behind the window: %d steps below normal%s\n", backgroundPriority(),
                backgroundIdle() ? ", idle class" : "");
    QQuickStyle::setStyle(QStringLiteral("Material"));
    qml_register_types_Wendrake();

    QTemporaryDir home;
    auto opened = PreferencesStore::open(home.filePath(QStringLiteral("preferences.json")));
    if (!opened)
        return 1;
    PreferencesStore store(*opened);
    auto repository = std::make_shared<BenchRepository>();
    auto container = std::make_unique<ProviderContainer>(std::vector<Override>{
        sharedPreferencesProvider.overrideWithValue(store),
        serviceRunningProvider.overrideWithValue(true),
        proxyRepositoryProvider.overrideWithValue(std::static_pointer_cast<ProxyRepository>(repository)),
    });
    ThemeController::instance()->setContainer(container.get());
    std::mt19937 random(7);
    qcore::OutboundGroup group = bigGroup(random);
    repository->groups.add(group);
    {
        // What reading one group from the core's stream costs: decoding used to run on the event
        // loop, followed by a copy of the group out of its list.
        qcore::OutboundGroupList list;
        *list.add_items() = group;
        const std::string bytes = list.SerializeAsString();
        QElapsedTimer clock;
        clock.start();
        qcore::OutboundGroupList decoded;
        decoded.ParseFromString(bytes);
        const double decodeMs = double(clock.nsecsElapsed()) / 1e6;
        clock.restart();
        const qcore::OutboundGroup copied(decoded.items(0));
        const double copyMs = double(clock.nsecsElapsed()) / 1e6;
        std::printf("reading one group: %zu bytes, decoding %.1f ms, copying it %.1f ms\n", bytes.size(), decodeMs,
                    copyMs);
    }

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent windowComponent(&engine);
    windowComponent.setData(
        "import QtQuick\nimport QtQuick.Controls\nApplicationWindow { width: 1280; height: 720; visible: true }",
        QUrl(QStringLiteral("file:///bench/Window.qml")));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(windowComponent.create()));
    if (!window)
        return 1;
    while (!window->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    std::unique_ptr<QQuickItem> page = openPage(engine, *window, *container, "open");
    if (!page)
        return 1;
    QQuickItem *list = page->findChild<QQuickItem *>(QStringLiteral("proxyList"));

    // One group event with new delays for 1 % of the outbounds: from its arrival to the page's
    // models and visible rows holding it (sorting, the diff, the lines and the cells; no drawing),
    // and the processor time of the event loop's thread meanwhile (pool threads left out; any
    // picture drawn meanwhile counted).
    OutboundListModel *outbounds = container->read(proxiesOverviewNotifierProvider)->outbounds();
    // The group as the core's client reads it: into a recycled group, on a thread of its own.
    const auto received = [&] {
        auto next = GroupRecycler::instance().take();
        next->CopyFrom(group);
        return std::move(*next);
    };
    std::uniform_int_distribution<int> pick(0, kOutbounds - 1), delay(40, 2500);
    // As the stand-in core reports a test: the delay also becomes the sort key, so a page sorted
    // by delay reorders on every group.
    const bool reorders = qEnvironmentVariableIsSet("REORDER");
    const auto newDelays = [&] {
        for (int i = 0; i < kOutbounds / 100; ++i) {
            auto *o = group.mutable_items(pick(random));
            o->set_urltestdelay(delay(random));
            if (reorders)
                o->set_sortdelay(o->urltestdelay());
        }
    };
    {
        Frames events, busy, drawn;
        bool applied = false;
        const auto done = QObject::connect(outbounds, &OutboundListModel::groupChanged, [&] { applied = true; });
        for (int round = 0; round < 30; ++round) {
            // Past the list model's once-a-frame pace, so no wait for the next frame is counted.
            QElapsedTimer pause;
            pause.start();
            while (pause.elapsed() < 20)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            newDelays();
            applied = false;
            repository->send(std::async(std::launch::async, received).get());
            QElapsedTimer clock;
            clock.start();
            const double cpu = threadProcessorMs();
            while (!applied)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            events.ms.push_back(double(clock.nsecsElapsed()) / 1e6);
            busy.ms.push_back(threadProcessorMs() - cpu);
            // The picture that shows it: the rows' refresh, synchronisation and drawing, which
            // with REORDER=1 give every visible row another outbound.
            // The rows ask for that picture themselves; one that changed nothing on screen has none.
            bool swapped = false;
            const auto swap = QObject::connect(window.get(), &QQuickWindow::frameSwapped, [&] { swapped = true; });
            const double frameCpu = threadProcessorMs();
            QElapsedTimer waited;
            waited.start();
            while (!swapped && waited.elapsed() < 200)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QObject::disconnect(swap);
            if (swapped)
                drawn.ms.push_back(threadProcessorMs() - frameCpu);
        }
        QObject::disconnect(done);
        events.report("group event, arrival to rows shown", "events");
        busy.report("group event, event loop's processor time", "events");
        drawn.report("group event, the frame after it, event loop's processor time", "frames");
    }

    {
        // A tap on a row: the event loop's processor time until the group shows the selection.
        Frames taps;
        const auto notifier = container->read(proxiesOverviewNotifierProvider);
        for (int round = 0; round < 10; ++round) {
            const QString tag = outbounds->tagAt(round * 997 + 13);
            const double began = threadProcessorMs();
            notifier->select(QStringLiteral("select"), tag);
            while (outbounds->selectedTag() != tag)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            taps.ms.push_back(threadProcessorMs() - began);
        }
        taps.report("tap on a row, event loop's processor time", "taps");
    }

    const std::function<void()> idle = [] {};
    scroll(*window, *list, 72 * 3, idle).report("scroll");
    // SCRIPTED_ONLY=1 stops here, before the stand-in core.
    if (qEnvironmentVariableIsSet("SCRIPTED_ONLY"))
        return 0;

    // The same while the stand-in core sends new delays for 1 % of the outbounds every 100 ms,
    // read as the program reads them: the core service's group stream, decoded off the loop,
    // through the proxy repository to a page of its own.
    QTemporaryDir coreFiles;
    const QString config = writeCoreFiles(coreFiles);
    QProcessEnvironment switches;
    switches.insert(QStringLiteral("DEVCORE_DELAY_STREAM"), QStringLiteral("100:10"));
    switches.insert(QStringLiteral("DEVCORE_IPINFO_FILE"), coreFiles.filePath(QStringLiteral("ipinfo.json")));
    switches.insert(QStringLiteral("DEVCORE_MIXED_PORT_ANY"), QStringLiteral("1"));
    // An allocator tried on the program (preloaded or tuned) is not the stand-in's.
    switches.insert(QStringLiteral("LD_PRELOAD"), QString());
    switches.insert(QStringLiteral("GLIBC_TUNABLES"), QString());
    test::LiveEngine core({}, switches);
    std::shared_ptr<CountingRepository> streamed;
    auto live = std::make_unique<ProviderContainer>(std::vector<Override>{
        sharedPreferencesProvider.overrideWithValue(store),
        serviceRunningProvider.overrideWithValue(true),
        appDirectoriesProvider.overrideWithValue(Directories{QDir(home.path()), QDir::temp(), QDir(home.path())}),
        quorvelCoreServiceProvider.overrideWith([client = std::make_shared<CoreClient>(core.client())](Ref &ref) {
            return std::make_shared<QuorvelCoreService>(ref.container(),
                                                        std::make_unique<test::EngineCoreInterface>(client));
        }),
        proxyRepositoryProvider.overrideWith([&streamed](Ref &ref) -> std::shared_ptr<ProxyRepository> {
            streamed = std::make_shared<CountingRepository>(ref.watch(quorvelCoreServiceProvider));
            return streamed;
        }),
    });
    page.reset();
    ThemeController::instance()->setContainer(live.get());
    container.reset();
    const auto service = live->read(quorvelCoreServiceProvider);
    test::run(service->init());
    QElapsedTimer starting;
    starting.start();
    if (const auto started = test::run(service->start(config, QStringLiteral("bench"), false)); !started) {
        std::fprintf(stderr, "the stand-in core did not start: %s\n", qPrintable(started.error().toString()));
        return 1;
    }
    std::printf("the stand-in core started %d outbounds in %.0f ms\n", kOutbounds,
                double(starting.nsecsElapsed()) / 1e6);
    // What else follows the core's main outbounds in the program (the home page's active proxy and
    // its card, the deep-search offer): each reads every list the core sends.
    const auto mainOutbounds = live->read(mainOutboundsNotifierProvider);
    int mainLists = 0;
    const auto countedLists =
        QObject::connect(mainOutbounds.get(), &MainOutboundsNotifier::stateChanged, [&] { ++mainLists; });
    live->read(activeProxyNotifierProvider);
    live->read(activeProxyCardProvider);
    live->read(deepSearchPromptProvider);
    page = openPage(engine, *window, *live, "open over the stand-in core");
    if (!page)
        return 1;
    list = page->findChild<QQuickItem *>(QStringLiteral("proxyList"));
    outbounds = live->read(proxiesOverviewNotifierProvider)->outbounds();
    // the first round, every member with a delay and an exit address, shown
    test::waitUntil([&] { return streamed && streamed->located; }, std::chrono::seconds(60));
    test::drainEvents();
    int shown = 0, whole = 0;
    // Groups that came in a new order (the page sorts by delay): their lines are made again.
    const auto counted = QObject::connect(outbounds, &OutboundListModel::groupChanged, [&] {
        ++shown;
        whole += !outbounds->linesKept();
    });
    const int before = streamed->arrived;
    const int listsBefore = mainLists;
    const double coreBefore = processorSeconds(core.pid());
    QElapsedTimer scrolling;
    scrolling.start();
    const Frames streaming = scroll(*window, *list, 72 * 3, idle);
    const double seconds = double(scrolling.nsecsElapsed()) / 1e9;
    const double coreSeconds = processorSeconds(core.pid()) - coreBefore;
    QObject::disconnect(counted);
    QObject::disconnect(countedLists);
    streaming.report("scroll while delays stream");
    const int arrived = streamed->arrived - before;
    std::printf("groups arrived while scrolling: %d in %.1f s (%.1f a second), shown: %d, in a new order: %d; "
                "main outbound lists: %d; the stand-in core's processor time meanwhile: %.1f s\n",
                arrived, seconds, double(arrived) / seconds, shown, whole, mainLists - listsBefore, coreSeconds);
    page.reset();
    test::run(service->stop());
    return 0;
}
