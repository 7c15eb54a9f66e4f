// What the start-up benchmark starts: the program (as the launcher enters it) or a bare Qt Quick
// Controls Material window. It prints the monotonic time of its first frame, and for the program
// also of the first frame with the root view, then idles until killed.
//
//   startup_subject app|bare
#include "bootstrap.h"
#include "core/splash/native_splash.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include <cstdio>
#include <ctime>

namespace {

long long monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void report(const char *what)
{
    std::printf("%s %lld\n", what, monotonicNs());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wendrake"));
    QApplication::setOrganizationName(QStringLiteral("Wendrake"));
    const bool bare = argc > 1 && QByteArray(argv[1]) == "bare";

    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;
    if (bare) {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        engine.loadData("import QtQuick\nimport QtQuick.Controls\nApplicationWindow { width: 1280; height: 720; visible: true }");
        window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    } else {
        if (wendrake::wendrakeMain(engine, {}) != 0)
            return 1;
        window = wendrake::NativeSplash::instance().window();
    }
    if (!window)
        return 1;

    bool first = true;
    bool rootSeen = bare;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (first) {
            first = false;
            report("frame");
        }
        if (!rootSeen && window->findChild<QObject *>(QStringLiteral("appRoot"))) {
            rootSeen = true;
            report("root-frame");
        }
    }, Qt::DirectConnection);
    return QApplication::exec();
}
