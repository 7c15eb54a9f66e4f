/*
 * Runs the whole program in a fixed order. It decides against other instances, loads the
 * application library from data/app beside the executable, and builds the channels, the host and
 * the engine. It then calls the library's entry, attaches the window app made, accepts later
 * starts and runs the event loop. Any failure before the loop returns exit code 1, and giving way
 * returns 0.
 */
#include "launcher_main.h"

#include "core/platform/method_channels.h"
#include "entry.h"
#include "launcher_host.h"
#include "single_instance.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QQmlApplicationEngine>

#include <cstdio>

namespace wendrake::launcher {

namespace {
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
} // namespace

int runWendrake(int argc, char **argv, const std::function<void(QWindow *)> &started)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wendrake"));
    QApplication::setOrganizationName(QStringLiteral("Wendrake"));
    // The program name is dropped. What remains is what a later start would forward.
    const QStringList args = QApplication::arguments().mid(1);

    // Outlives the engine: a later start is turned away until the engine and window are gone.
    SingleInstance instance(SingleInstance::defaultPaths());
    if (instance.decide(args) == SingleInstance::Decision::gaveWay)
        return kExitOk;

    QLibrary library(QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("data/app")));
    if (!library.load()) {
        std::fprintf(stderr, "cannot load the application library: %s\n", qPrintable(library.errorString()));
        return kExitFailed;
    }
    auto entry = reinterpret_cast<WendrakeAppEntry>(library.resolve("wendrake_app_entry"));
    if (!entry) {
        std::fprintf(stderr, "the application library has no entry\n");
        return kExitFailed;
    }

    // Declared before the engine: app's handlers live as long as the engine that runs them.
    MethodChannels channels;
    LauncherHost host(channels);
    host.catchTermination();
    host.followSessionManager(application);
    QQmlApplicationEngine engine;
    QStringList entryArgs = args;
    // A nonzero result from the entry, or no window titled Wendrake afterwards, ends this start
    // with exit code 1.
    if (entry(&engine, &entryArgs, &channels) != 0)
        return kExitFailed;
    QWindow *window = LauncherHost::findWindow();
    if (!window)
        return kExitFailed;
    host.attachWindow(window);
    if (started)
        started(window);
    instance.setReceiver([&host](const QStringList &forwarded, std::function<void()> done) {
        host.forwardStart(forwarded, std::move(done));
    });
    // Listening starts only now, so a later start that arrives earlier keeps polling in decide
    // instead of reaching an app that cannot yet take its arguments.
    instance.listen();
    QApplication::exec();
    return kExitOk;
}

} // namespace wendrake::launcher
