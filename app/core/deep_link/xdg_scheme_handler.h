#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace wendrake {

// Where the desktop looks for the handler of a URL scheme.
struct XdgSchemeHandlerPaths {
    QString applicationsDir; // $XDG_DATA_HOME/applications
    QString mimeAppsList;    // $XDG_CONFIG_HOME/mimeapps.list
};
XdgSchemeHandlerPaths xdgSchemeHandlerPaths();

// The desktop entry's file name.
inline constexpr const char *schemeHandlerDesktopFile = "wendrake-links.desktop";

// One argument of an Exec line, quoted and escaped by the desktop-entry rules, so that blanks,
// quotes, '$', '\' or '%' in it add no argument and no field code.
QString desktopEntryExecArgument(const QString &argument);
// The whole desktop entry: the program with the link as its one argument, for every scheme.
QString schemeHandlerDesktopEntry(const QString &executable, const QStringList &schemes);
// `mimeApps` with the entry as the default handler of every scheme; other lines stay as they were.
QString withDefaultSchemeHandlers(const QString &mimeApps, const QString &desktopFile, const QStringList &schemes);

// Whether the path lies in one of the folders or in the system's temporary folder.
bool isInTemporaryFolder(const QString &path, const QStringList &temporaryFolders);
// The system's temporary folder and those named by TMPDIR, TEMP and TMP.
QStringList temporaryFolders();

struct XdgSchemeRegistration {
    bool skipped = false;      // the program runs from a temporary folder
    bool entryWritten = false;
    bool defaultsWritten = false;
    std::optional<QString> error; // a file that could not be written
};

// Writes the desktop entry and the defaults when they differ from what is there.
XdgSchemeRegistration registerXdgSchemeHandler(const QString &executable, const QStringList &schemes,
                                               const XdgSchemeHandlerPaths &paths,
                                               const QStringList &temporary = temporaryFolders());

} // namespace wendrake
