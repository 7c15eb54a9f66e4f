/*
 * Drives the uncaught-error hooks and checks both what they log under "app.uncaught" and the crash
 * files they leave in the store. A process-wide store is opened once in a static temporary
 * directory. Earlier tests leave files there, so each test counts files against what was there
 * before it. Records subscribes to the logger for one test's lifetime. The terminate case re-runs
 * this test binary as a child process, because std::terminate ends the process.
 */
#include "core/crash/app_crash_store.h"
#include "core/crash/uncaught_error_hooks.h"
#include "core/logger/logger.h"

#include "support/test_support.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace wendrake;
using namespace std::chrono_literals;

namespace {

// Timestamp with dashes in place of colons and the dot, then "-logic.txt".
const QRegularExpression fileNamePattern(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d-\d{3}-logic\.txt$)"));

struct Records {
    Records()
    {
        // The id from subscribe is what the destructor hands back to unsubscribe; only records
        // from the "app.uncaught" logger are kept.
        id = logroot::subscribe([this](const LogRecord &r) {
            if (r.loggerName == QLatin1String("app.uncaught"))
                uncaught.push_back(r);
        });
    }
    ~Records() { logroot::unsubscribe(id); }
    int id;
    std::vector<LogRecord> uncaught;
};

// The process store, opened once in a directory of its own.
QDir processCrashDir()
{
    static QTemporaryDir dir;
    // A static initialiser opens the store only on the first call; every later call just returns
    // the directory.
    static const bool opened = [] {
        openAppCrashStore(QDir(dir.path()));
        return true;
    }();
    (void)opened;
    return QDir(dir.filePath(QStringLiteral("app_crashes")));
}

QStringList crashFiles()
{
    return processCrashDir().entryList(QDir::Files, QDir::Name);
}

// The 5 ms timer makes the throw happen later in the event loop, after launchDetached has
// returned, with no caller left to catch it.
QCoro::Task<void> failLater(QString what)
{
    QTimer timer;
    timer.start(5ms);
    co_await timer;
    throw std::runtime_error(what.toStdString());
}

} // namespace

TEST(UncaughtHooks, DetachedCoroutineLeavesACrashFile)
{
    const QStringList before = crashFiles();
    Records records;
    launchDetached(failLater(QStringLiteral("lost in the background")));
    // qWaitFor spins the event loop for up to 2 s until a new file appears.
    ASSERT_TRUE(QTest::qWaitFor([&] { return crashFiles().size() > before.size(); }, 2000));

    ASSERT_EQ(records.uncaught.size(), 1u);
    EXPECT_EQ(records.uncaught[0].level, Level::SEVERE);
    // The log message names the error as PlatformError, while the file names the C++ type.
    EXPECT_EQ(records.uncaught[0].message, QStringLiteral("PlatformError: lost in the background"));

    const QString name = crashFiles().last();
    EXPECT_TRUE(fileNamePattern.match(name).hasMatch()) << name.toStdString();
    const QStringList lines = QString::fromUtf8(test::readFile(processCrashDir().filePath(name))).split('\n');
    // Five lines of text and the empty string after the final line feed.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], QStringLiteral("Uncaught std::runtime_error: lost in the background"));
    EXPECT_EQ(lines[1], QString());
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^time: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)"))
                    .match(lines[2])
                    .hasMatch())
        << lines[2].toStdString();
    EXPECT_EQ(lines[3], QString());
    EXPECT_EQ(lines[4], QStringLiteral("(no stack trace)"));
    EXPECT_EQ(lines[5], QString()); // the final line feed
}

TEST(UncaughtHooks, FrameworkErrorTexts)
{
    processCrashDir();
    Records records;
    // With its last flag true, the error is not logged at all.
    logFrameworkError({QStringLiteral("ignored"), std::nullopt, QStringLiteral("widgets"), std::nullopt, true});
    EXPECT_TRUE(records.uncaught.empty());

    const QStringList before = crashFiles();
    logFrameworkError(
        {QStringLiteral("layout overflow"), std::nullopt, QStringLiteral("rendering library"), std::nullopt, false});
    ASSERT_EQ(records.uncaught.size(), 1u);
    EXPECT_EQ(records.uncaught[0].message, QStringLiteral("Framework error in rendering library: layout overflow"));
    EXPECT_EQ(records.uncaught[0].level, Level::SEVERE);
    // A stack trace is attached even though none was passed in.
    EXPECT_TRUE(records.uncaught[0].stackTrace.has_value());
    ASSERT_EQ(crashFiles().size(), before.size() + 1);
    EXPECT_TRUE(test::readFile(processCrashDir().filePath(crashFiles().last()))
                    .startsWith("Framework error in rendering library: layout overflow\n\ntime: "));
}

TEST(UncaughtHooks, QmlErrorsAreFrameworkErrors)
{
    processCrashDir();
    // The hooks route QML engine warnings into the framework-error path.
    installUncaughtErrorHooks();
    Records records;
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // Component.onCompleted calls a name that does not exist, which raises a script error during
    // create().
    component.setData("import QtQuick\nItem { Component.onCompleted: undefinedThing.call() }",
                      QUrl(QStringLiteral("file:///hooks/Broken.qml")));
    std::unique_ptr<QObject> item(component.create());
    // The script error does not stop the item from being created.
    ASSERT_TRUE(item);
    ASSERT_EQ(records.uncaught.size(), 1u);
    const QString &message = records.uncaught[0].message;
    EXPECT_TRUE(message.startsWith(QStringLiteral("Framework error in "))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("undefinedThing"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Broken.qml"))) << message.toStdString();

    // An ordinary debug message is nobody's error.
    qDebug("plain debug line");
    // The count stays at the one QML error.
    EXPECT_EQ(records.uncaught.size(), 1u);
}

namespace {
// What the runtime does when an exception leaves a noexcept function.
[[noreturn]] void throwOutOfNoexcept()
{
    // std::terminate is called while the exception is still being handled, so the hook can still
    // name it, as the file's first line shows.
    try {
        throw std::runtime_error("escaped every handler");
    } catch (...) {
        std::terminate();
    }
}
} // namespace

// Run by the next test in a child process; ends the process through std::terminate.
TEST(CrashChild, TerminatesWithAnEscapedException)
{
    const QByteArray dir = qgetenv("WENDRAKE_CRASH_CHILD_DIR");
    // Without the variable set by the parent test, this test is skipped in an ordinary run.
    if (dir.isEmpty())
        GTEST_SKIP() << "runs only as the child of TerminateLeavesACrashFile";
    installUncaughtErrorHooks();
    openAppCrashStore(QDir(QString::fromLocal8Bit(dir)));
    throwOutOfNoexcept();
}

TEST(UncaughtHooks, TerminateLeavesACrashFile)
{
    QTemporaryDir dir;
    QProcess child;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WENDRAKE_CRASH_CHILD_DIR"), dir.path());
    child.setProcessEnvironment(env);
    // The same test binary, filtered down to the one child test.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=CrashChild.TerminatesWithAnEscapedException")});
    ASSERT_TRUE(child.waitForFinished(30000));
    // std::terminate aborts the child, which QProcess reports as a crash exit.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    // The log line reaches the child's console through the stderr sink, if any; the file is the contract.
    const QDir crashes(dir.filePath(QStringLiteral("app_crashes")));
    const QStringList files = crashes.entryList(QDir::Files);
    // The child's stderr is attached to the failure to show what it printed.
    ASSERT_EQ(files.size(), 1) << child.readAllStandardError().toStdString();
    EXPECT_TRUE(fileNamePattern.match(files[0]).hasMatch());
    const QString text = QString::fromUtf8(test::readFile(crashes.filePath(files[0])));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Uncaught std::runtime_error: escaped every handler\n\ntime: ")))
        << text.toStdString();
    // The terminate hook adds the stack it ran on.
    EXPECT_FALSE(text.contains(QStringLiteral("(no stack trace)")));
    // "#0  " opens the first frame of a stack trace in the crash text.
    EXPECT_TRUE(text.contains(QStringLiteral("#0  ")));
}
