// The program the user starts: it hosts the Qt Quick engine and enters the
// application library from its data folder.
#include "core/platform/method_channels.h"
#include "entry.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QQmlApplicationEngine>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wendrake"));
    QApplication::setOrganizationName(QStringLiteral("Wendrake"));

    QLibrary library(QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("data/app")));
    if (!library.load()) {
        std::fprintf(stderr, "cannot load the application library: %s\n", qPrintable(library.errorString()));
        return 1;
    }
    auto entry = reinterpret_cast<WendrakeAppEntry>(library.resolve("wendrake_app_entry"));
    if (!entry) {
        std::fprintf(stderr, "the application library has no entry\n");
        return 1;
    }

    // Declared before the engine: app's handlers live as long as the engine that runs them.
    wendrake::MethodChannels channels;
    QQmlApplicationEngine engine;
    QStringList args = QApplication::arguments().mid(1);
    if (const int rc = entry(&engine, &args, &channels); rc != 0)
        return rc;
    return QApplication::exec();
}
