// The real program with eyes for the tests: the same run, and every record of app's log and
// each time the window appears go to the file named by WENDRAKE_PROBE_LOG, one line each.
#include "core/logger/logger.h"
#include "linux/launcher_main.h"

#include <QFile>
#include <QWindow>

#include <dlfcn.h>
#include <mimalloc.h>

namespace {

void note(const QString &line)
{
    QFile file(qEnvironmentVariable("WENDRAKE_PROBE_LOG"));
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write(line.toUtf8() + '\n');
}

} // namespace

int main(int argc, char **argv)
{
    return wendrake::launcher::runWendrake(argc, argv, [](QWindow *window) {
        wendrake::logroot::subscribe([](const wendrake::LogRecord &record) { note(record.message); });
        QObject::connect(window, &QWindow::visibleChanged, [](bool visible) {
            note(visible ? QStringLiteral("probe: window shown") : QStringLiteral("probe: window hidden"));
        });
        // Without a tray a silent start minimises instead of hiding: coming back counts as shown.
        QObject::connect(window, &QWindow::windowStateChanged, [window](Qt::WindowState state) {
            if (state == Qt::WindowMinimized)
                note(QStringLiteral("probe: window minimised"));
            else if (window->isVisible())
                note(QStringLiteral("probe: window shown"));
        });
        note(QStringLiteral("probe: started"));
        // The malloc that app's code calls, found as the loader finds it: the program names no
        // symbol of its allocator, so only the link keeps it.
        Dl_info where{};
        if (dladdr(dlsym(RTLD_DEFAULT, "malloc"), &where) && where.dli_fname)
            note(QStringLiteral("probe: malloc from ") + QString::fromLocal8Bit(where.dli_fname));
        // How long freed memory stays with the allocator, looked up rather than linked for the
        // same reason.
        using OptionGet = long (*)(mi_option_t);
        if (const auto get = reinterpret_cast<OptionGet>(dlsym(RTLD_DEFAULT, "mi_option_get")))
            note(QStringLiteral("probe: freed memory kept %1 ms").arg(get(mi_option_decommit_delay)));
    });
}
