/*
 * Tests the logger's text output. It covers formatRecord's line layout per level, originOf's
 * choice of call-site frame from a stack trace, error attaching that call site, and the
 * named-logger lookups. Records are stamped at a fixed local time, so expected lines contain the
 * wall-clock time directly. Capture subscribes to the root logger for one test and unsubscribes
 * when destroyed.
 */
#include "core/logger/logger.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace wendrake;

namespace {

// tm_isdst -1 lets mktime decide daylight saving, and tm_mon 11 is December since months count
// from zero. The whole-second result then gains micros, so (9, 41, 7, 5) yields 09:41:07.000005.
LogTime localTime(int h, int m, int s, int micros)
{
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 11;
    tm.tm_mday = 15;
    tm.tm_hour = h;
    tm.tm_min = m;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    const auto secs = std::chrono::system_clock::from_time_t(std::mktime(&tm));
    return std::chrono::time_point_cast<std::chrono::microseconds>(secs) + std::chrono::microseconds(micros);
}

LogRecord record(Level level, int micros, std::optional<QString> stack = std::nullopt)
{
    LogRecord r;
    r.level = level;
    r.message = QStringLiteral("connected [x]");
    r.loggerName = QStringLiteral("app.Home");
    r.time = localTime(9, 41, 7, micros);
    r.stackTrace = std::move(stack);
    return r;
}

// This path lies under the source root but outside the logger directory, so its frames count as
// the caller's own code.
const QString ownFile = test::sourceRoot() + QStringLiteral("/app/features/home/home_notifier.cpp");

} // namespace

TEST(LogLine, FormatTable)
{
    const QString ownFrame = QStringLiteral("#3      HomeNotifier.toggle (") + ownFile + QStringLiteral(":42:7)");
    // The fraction shows three digits for whole milliseconds (123000, 0) and six otherwise
    // (123456, 5). FINE and CONFIG print DEBUG, FINER and FINEST print TRACE, SEVERE prints ERROR
    // and SHOUT prints FATAL. A stack trace appends an arrow and the origin, giving the file's
    // base name and line with the column dropped.
    struct Case {
        Level level;
        int micros;
        std::optional<QString> stack;
        const char *expected;
    } cases[] = {
        {Level::FINE, 123000, {}, "09:41:07.123 [DEBUG] [app.Home] connected [x]"},
        {Level::CONFIG, 123456, {}, "09:41:07.123456 [DEBUG] [app.Home] connected [x]"},
        {Level::FINER, 5, {}, "09:41:07.000005 [TRACE] [app.Home] connected [x]"},
        {Level::FINEST, 0, {}, "09:41:07.000 [TRACE] [app.Home] connected [x]"},
        {Level::INFO, 0, {}, "09:41:07.000 [INFO] [app.Home] connected [x]"},
        {Level::WARNING, 0, {}, "09:41:07.000 [WARN] [app.Home] connected [x]"},
        {Level::SEVERE, 0, ownFrame,
         "09:41:07.000 [ERROR] [app.Home] connected [x]  <-  HomeNotifier.toggle (home_notifier.cpp:42)"},
        {Level::SHOUT, 0, {}, "09:41:07.000 [FATAL] [app.Home] connected [x]"},
    };
    // Streaming the level name on failure identifies which row broke.
    for (const auto &c : cases)
        EXPECT_EQ(formatRecord(record(c.level, c.micros, c.stack)), QString::fromUtf8(c.expected))
            << levelName(c.level).toStdString();
}

TEST(LogLine, OriginRules)
{
    const QString loggerFile = test::sourceRoot() + QStringLiteral("/app/core/logger/logger.cpp");
    // A frame qualifies only as name, opening parenthesis, path, line and column under the source
    // root and outside the logger directory. Drive-letter paths with backslashes also match, and a
    // frame missing its column or parenthesis is passed over. When no frame qualifies, the origin
    // is empty.
    struct Case {
        QString trace;
        QString origin;
    } cases[] = {
        // Logging frames are skipped; the first own frame wins.
        {QStringLiteral("#0      Logger.error (") + loggerFile + QStringLiteral(":10:3)\n#1      Foo.bar (") + ownFile +
             QStringLiteral(":99:1)"),
         QStringLiteral("Foo.bar (home_notifier.cpp:99)")},
        // Anonymous-function markers are removed.
        {QStringLiteral("#12     Foo.bar.<anonymous closure>.<anonymous closure> (") + ownFile +
             QStringLiteral(":5:2)"),
         QStringLiteral("Foo.bar (home_notifier.cpp:5)")},
        // Frames outside the own tree, or only in the logger directory: none.
        {QStringLiteral("#0      qt_main (/usr/include/qt6/qobject.h:1:1)"), QString()},
        {QStringLiteral("#0      Logger.log (") + loggerFile + QStringLiteral(":1:1)"), QString()},
        // A Windows build: backslashes after a drive letter, in this tree or outside it.
        {QStringLiteral("#0      qt_main (C:\\Qt\\6.4\\include\\qobject.h:1:1)\n#1      Foo.bar (C:") +
             QString(ownFile).replace(u'/', u'\\') + QStringLiteral(":31:4)"),
         QStringLiteral("Foo.bar (home_notifier.cpp:31)")},
        {QStringLiteral("#0      Foo.bar (C:") + QString(ownFile).replace(u'/', u'\\') + QStringLiteral(":31)"),
         QString()},
        // Malformed frames are skipped.
        {QStringLiteral("#0      Broken ") + ownFile + QStringLiteral(":1:1\n#1      Two (") + ownFile +
             QStringLiteral(":7)\n#2      Good (") + ownFile + QStringLiteral(":8:9)"),
         QStringLiteral("Good (home_notifier.cpp:8)")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(originOf(c.trace), c.origin) << c.trace.toStdString();
}

namespace {
struct Capture {
    std::vector<LogRecord> records;
    int id;
    Capture()
    {
        // Level ALL is set first so the debug record emitted later is delivered.
        logroot::setLevel(Level::ALL);
        id = logroot::subscribe([this](const LogRecord &r) { records.push_back(r); });
    }
    ~Capture() { logroot::unsubscribe(id); }
};

// A named function gives the attached call site a distinctive name to search for.
void loggedHere(const Logger &l)
{
    l.error(QStringLiteral("failed"));
}
} // namespace

TEST(LogLine, ErrorAttachesTheCallSite)
{
    Capture cap;
    loggedHere(appLogger(QStringLiteral("Test")));
    infraLogger(QStringLiteral("Repo")).debug(QStringLiteral("plain"));
    ASSERT_EQ(cap.records.size(), 2u);
    EXPECT_EQ(cap.records[0].loggerName, QStringLiteral("app.Test"));
    EXPECT_EQ(cap.records[0].level, Level::SEVERE);
    // messageOf appends the origin after two spaces and an arrow, while the debug record carries
    // no stack trace and so no suffix.
    const QString msg = messageOf(cap.records[0]);
    EXPECT_TRUE(msg.startsWith(QStringLiteral("failed  <-  ")));
    EXPECT_TRUE(msg.contains(QStringLiteral("loggedHere (logger_test.cpp:")));
    EXPECT_FALSE(cap.records[1].stackTrace.has_value());
    EXPECT_EQ(messageOf(cap.records[1]), QStringLiteral("plain"));
    // Sequence numbers rise in emission order.
    EXPECT_LT(cap.records[0].sequenceNumber, cap.records[1].sequenceNumber);
}

TEST(LogLine, NamedLoggers)
{
    // appLogger adds the "app." prefix and returns the same instance Logger::get gives for the
    // full name.
    EXPECT_EQ(&appLogger(QStringLiteral("X")), &Logger::get(QStringLiteral("app.X")));
    EXPECT_EQ(bootLogger().name(), QStringLiteral("boot.bootstrap"));
    EXPECT_EQ(Logger::app().name(), QStringLiteral("app.uncaught"));
    EXPECT_EQ(coreLogFor(0).name(), QStringLiteral("core.core"));
    EXPECT_EQ(coreLogFor(1).name(), QStringLiteral("core.service"));
    EXPECT_EQ(coreLogFor(2).name(), QStringLiteral("core.config"));
    // An index outside 0 to 2 falls back to core.core.
    EXPECT_EQ(coreLogFor(77).name(), QStringLiteral("core.core"));
    EXPECT_EQ(levelFromName(QStringLiteral("WARNING")), Level::WARNING);
    EXPECT_EQ(shortName(Level::ALL), QStringLiteral("all"));
}
