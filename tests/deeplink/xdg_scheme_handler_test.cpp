// The desktop entry and the defaults that make the desktop hand our links to the program.
#include "core/deep_link/protocol_handler.h"
#include "core/deep_link/xdg_scheme_handler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace wendrake;

namespace {

// Returns an empty string when the file cannot be opened, so a missing file makes a comparison
// fail instead of stopping the test.
QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void writeAll(const QString &path, const QString &text)
{
    // Parent folders are created first, so a nested path can be written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

// How a desktop reads an Exec value: the string escapes first, then the quoting, then the
// field codes (a lone %u stays as the place of the link).
QStringList execArguments(const QString &entry)
{
    QString value;
    // Only the last Exec= line is kept.
    for (const QString &line : entry.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Exec=")))
            value = line.mid(5);
    QString unescaped;
    // First pass, the string escapes: \n, \t, \r and \s become their characters. Any other escaped
    // character stands for itself, so a doubled backslash yields one. A lone backslash at the end
    // is kept.
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar n = value[++i];
            unescaped += n == QLatin1Char('n') ? QChar('\n')
                       : n == QLatin1Char('t') ? QChar('\t')
                       : n == QLatin1Char('r') ? QChar('\r')
                       : n == QLatin1Char('s') ? QChar(' ')
                                               : n;
        } else {
            unescaped += value[i];
        }
    }
    // Second pass: words are split on unquoted spaces. Inside quotes, a backslash keeps the next
    // character as written.
    QStringList args;
    QString current;
    bool inQuotes = false;
    // any records that a quote opened in the current word, so a quoted empty string still yields
    // an empty argument.
    bool any = false;
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        if (inQuotes) {
            if (c == QLatin1Char('\\') && i + 1 < unescaped.size()) {
                current += unescaped[++i];
            } else if (c == QLatin1Char('"')) {
                inQuotes = false;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('"')) {
            inQuotes = true;
            any = true;
        } else if (c == QLatin1Char(' ')) {
            if (any || !current.isEmpty())
                args.append(current);
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    if (any || !current.isEmpty())
        args.append(current);
    // Field codes: %% is a percent sign; other codes are kept as written.
    for (QString &arg : args)
        if (arg != QLatin1String("%u"))
            arg.replace(QLatin1String("%%"), QLatin1String("%"));
    return args;
}

} // namespace

TEST(XdgSchemeHandler, ExecLineKeepsAnyPathAsOneArgument)
{
    // Each path brings something the entry must escape or quote: spaces, quotes and shell syntax,
    // $ and backticks, a backslash, percent signs that look like field codes, and a newline and a
    // tab.
    const QStringList paths{
        QStringLiteral("/opt/wendrake/Wendrake"),
        QStringLiteral("/home/a user/My Apps/Wendrake"),
        QStringLiteral("/tmp/x\"; rm -rf ~; \"/Wendrake"),
        QStringLiteral("/opt/$HOME/`id`/Wendrake"),
        QStringLiteral("/opt/back\\slash/Wendrake"),
        QStringLiteral("/opt/100%u%f%%/Wendrake"),
        QStringLiteral("/opt/new\nline\tand tab/Wendrake"),
    };
    for (const QString &path : paths) {
        const QString entry = schemeHandlerDesktopEntry(path, appLinkSchemes());
        EXPECT_EQ(execArguments(entry), (QStringList{path, QStringLiteral("%u")})) << path.toStdString();
        // One Exec line: a newline in the path stays escaped.
        EXPECT_EQ(entry.count(QLatin1String("\nExec=")), 1);
    }
}

TEST(XdgSchemeHandler, EntryNamesEverySchemeAsHandledType)
{
    const QString entry = schemeHandlerDesktopEntry(QStringLiteral("/opt/w/Wendrake"), appLinkSchemes());
    // Every scheme appears in appLinkSchemes order, each ending in a semicolon, and the list fills
    // one line.
    EXPECT_TRUE(entry.contains(QLatin1String(
        "MimeType=x-scheme-handler/wendrake;x-scheme-handler/quorvel;x-scheme-handler/v2ray;x-scheme-handler/v2rayn;"
        "x-scheme-handler/v2rayng;x-scheme-handler/clash;x-scheme-handler/clashmeta;x-scheme-handler/sing-box;\n")));
    EXPECT_TRUE(entry.startsWith(QLatin1String("[Desktop Entry]\n")));
}

TEST(XdgSchemeHandler, ForeignMimeAppsKeepsItsOtherLines)
{
    const QString foreign = QStringLiteral("# mine\n"
                                           "[Added Associations]\n"
                                           "x-scheme-handler/clash=other.desktop;\n"
                                           "\n"
                                           "[Default Applications]\n"
                                           "text/html=firefox.desktop\n"
                                           "x-scheme-handler/clash=other.desktop;\n"
                                           "x-scheme-handler/wendrake=wendrake-links.desktop;\n"
                                           "\n"
                                           "[Removed Associations]\n"
                                           "image/png=gimp.desktop\n");
    const QString next = withDefaultSchemeHandlers(foreign, QStringLiteral("wendrake-links.desktop"), appLinkSchemes());
    const QStringList lines = next.split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("# mine")));
    EXPECT_TRUE(lines.contains(QStringLiteral("text/html=firefox.desktop")));
    EXPECT_TRUE(lines.contains(QStringLiteral("image/png=gimp.desktop")));
    // The other program's association stays; only the default is ours.
    EXPECT_EQ(lines.indexOf(QStringLiteral("x-scheme-handler/clash=other.desktop;")), 2);
    EXPECT_TRUE(lines.contains(QStringLiteral("x-scheme-handler/clash=wendrake-links.desktop;")));
    for (const QString &scheme : appLinkSchemes())
        EXPECT_EQ(next.count(QStringLiteral("x-scheme-handler/%1=wendrake-links.desktop;").arg(scheme)), 1)
            << scheme.toStdString();
    // The new keys stay inside the default group, before the next group.
    EXPECT_LT(lines.indexOf(QStringLiteral("x-scheme-handler/sing-box=wendrake-links.desktop;")),
              lines.indexOf(QStringLiteral("[Removed Associations]")));
    // Applying it again to its own output changes nothing, so repeated registrations do not add
    // duplicate lines.
    EXPECT_EQ(withDefaultSchemeHandlers(next, QStringLiteral("wendrake-links.desktop"), appLinkSchemes()), next);
}

TEST(XdgSchemeHandler, RegistersOnceAndRewritesOnlyWhenTheProgramMoved)
{
    QTemporaryDir root;
    const XdgSchemeHandlerPaths paths{root.filePath(QStringLiteral("data/applications")),
                                      root.filePath(QStringLiteral("config/mimeapps.list"))};
    // A temporary-folder list that matches none of the program paths used here, so no call is
    // skipped.
    const QStringList noTemp{QStringLiteral("/nonexistent-temp")};
    const QString entryPath = paths.applicationsDir + QStringLiteral("/wendrake-links.desktop");

    auto first = registerXdgSchemeHandler(QStringLiteral("/opt/one/Wendrake"), appLinkSchemes(), paths, noTemp);
    EXPECT_FALSE(first.error);
    EXPECT_TRUE(first.entryWritten);
    EXPECT_TRUE(first.defaultsWritten);
    EXPECT_EQ(execArguments(readAll(entryPath)), (QStringList{"/opt/one/Wendrake", "%u"}));
    EXPECT_TRUE(readAll(paths.mimeAppsList).contains(QLatin1String("x-scheme-handler/v2rayn=wendrake-links.desktop;")));

    // The modification times show that the second, identical call rewrote neither file.
    const QDateTime entryTime = QFileInfo(entryPath).lastModified();
    const QDateTime listTime = QFileInfo(paths.mimeAppsList).lastModified();
    auto second = registerXdgSchemeHandler(QStringLiteral("/opt/one/Wendrake"), appLinkSchemes(), paths, noTemp);
    EXPECT_FALSE(second.entryWritten);
    EXPECT_FALSE(second.defaultsWritten);
    EXPECT_EQ(QFileInfo(entryPath).lastModified(), entryTime);
    EXPECT_EQ(QFileInfo(paths.mimeAppsList).lastModified(), listTime);

    auto moved = registerXdgSchemeHandler(QStringLiteral("/opt/two/Wendrake"), appLinkSchemes(), paths, noTemp);
    EXPECT_TRUE(moved.entryWritten);
    // Only the entry changes when the program moves. The defaults name the entry file, not the
    // program path, so they are left alone.
    EXPECT_FALSE(moved.defaultsWritten);
    EXPECT_EQ(execArguments(readAll(entryPath)), (QStringList{"/opt/two/Wendrake", "%u"}));
}

TEST(XdgSchemeHandler, NothingFromATemporaryFolder)
{
    QTemporaryDir root;
    const XdgSchemeHandlerPaths paths{root.filePath(QStringLiteral("apps")), root.filePath(QStringLiteral("mimeapps.list"))};
    // One folder has a trailing slash and one does not; both must match.
    const QStringList temp{QStringLiteral("/var/tmp-x/"), QStringLiteral("/scratch")};
    for (const QString &exe : {QStringLiteral("/var/tmp-x/Wendrake"), QStringLiteral("/scratch/a/b/Wendrake")}) {
        auto done = registerXdgSchemeHandler(exe, appLinkSchemes(), paths, temp);
        EXPECT_TRUE(done.skipped) << exe.toStdString();
    }
    // A skipped registration creates neither the folder nor the list.
    EXPECT_FALSE(QFileInfo::exists(paths.applicationsDir));
    EXPECT_FALSE(QFileInfo::exists(paths.mimeAppsList));
    // A sibling whose name only begins like the folder is not inside it.
    EXPECT_FALSE(isInTemporaryFolder(QStringLiteral("/scratchpad/Wendrake"), temp));
    // The default temporaryFolders() list includes the system temporary folder.
    EXPECT_TRUE(isInTemporaryFolder(QDir::tempPath() + QStringLiteral("/build/Wendrake"), temporaryFolders()));
}

TEST(XdgSchemeHandler, UnwritableFolderIsReportedNotFatal)
{
    QTemporaryDir root;
    // A file where the applications folder should be: no folder can be made there, even as root.
    writeAll(root.filePath(QStringLiteral("data/applications")), QStringLiteral("x"));
    const XdgSchemeHandlerPaths paths{root.filePath(QStringLiteral("data/applications")),
                                      root.filePath(QStringLiteral("mimeapps.list"))};
    auto done = registerXdgSchemeHandler(QStringLiteral("/opt/w/Wendrake"), appLinkSchemes(), paths,
                                         {QStringLiteral("/nonexistent-temp")});
    // The failure comes back in error instead of ending the program.
    ASSERT_TRUE(done.error);
    EXPECT_FALSE(done.entryWritten);
    EXPECT_FALSE(QFileInfo::exists(paths.mimeAppsList)) << "defaults need the entry they name";
}
