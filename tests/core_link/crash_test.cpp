// Explaining an engine that ended: its own output first, then the platform.
#include "quorvelcore/desktop/core_process.h"
#include "quorvelcore/desktop/windows_crash.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace wendrake {
namespace {

TEST(WindowsCrash, ExitCodePhrases)
{
    const std::vector<std::pair<int, std::optional<QString>>> cases{
        {-1073741819, "ended by Windows: access violation (0xc0000005)"},
        {int(0xC0000409u), "ended by Windows: a fail-fast exit or a stack buffer overrun (0xc0000409)"},
        {0x40010004, "ended by Windows: ended by a debugger or with the system shutting down (0x40010004)"},
        {1, "ended with exit code 1: an error, or another program (Task Manager, an antivirus) ended it"},
        {2, std::nullopt},
        {0, std::nullopt},
    };
    for (const auto &[code, phrase] : cases)
        EXPECT_EQ(WindowsCrash::describeExitCode(code), phrase) << code;
}

QString record(const QString &exceptionCode, const QString &pid, int values = 9)
{
    const QStringList data{
        "QuorvelCoreEngine.exe", "1.0.0", "65f0a1b2", "ntdll.dll", "10.0.1", "a1b2c3d4", exceptionCode,
        "0x000000000004f2d1",    pid};
    QString xml = "<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System>"
                  "<Provider Name='Application Error'/><EventID>1000</EventID></System><EventData>\n";
    for (int i = 0; i < values; ++i)
        xml += QString("  <Data Name='v%1'>\n    %2\n  </Data>\n").arg(i).arg(data[i]);
    return xml + "</EventData></Event>";
}

TEST(WindowsCrash, ApplicationErrorRecords)
{
    const QString expectedAccess =
        "a native crash in ntdll.dll (exception 0xc0000005, access violation at offset 0x000000000004f2d1)";
    struct Case {
        const char *name;
        QString xml;
        std::optional<QString> phrase;
    };
    const std::vector<Case> cases{
        {"pid in upper-case hex", record("0xC0000005", "0X1A2B"), expectedAccess},
        {"pid in lower-case hex", record("c0000005", "0x1a2b"), expectedAccess},
        {"code without a phrase", record("0x0000BEEF", "0x1a2b"),
         "a native crash in ntdll.dll (exception 0x0000beef at offset 0x000000000004f2d1)"},
        {"unparsable code", record("weird", "0x1a2b"),
         "a native crash in ntdll.dll (exception weird at offset 0x000000000004f2d1)"},
        {"eight values only", record("0xC0000005", "0x1a2b", 8), std::nullopt},
        {"another process", record("0xC0000005", "0x1a2c"), std::nullopt},
        {"newest first wins", record("0xC00000FD", "0x1a2b") + "\n" + record("0xC0000005", "0x1a2b"),
         "a native crash in ntdll.dll (exception 0xc00000fd, stack overflow at offset 0x000000000004f2d1)"},
        {"skips other records", record("0xC0000005", "0x99") + record("0xC0000005", "0x1a2b"), expectedAccess},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WindowsCrash::applicationErrorFor(c.xml, 0x1a2b), c.phrase) << c.name;
}

TEST(WindowsCrash, LinuxNamesTheSignal)
{
    EXPECT_EQ(test::run(WindowsCrash::reason(42, 128 + SIGSEGV, SIGSEGV)),
              QString("ended by signal SIGSEGV (segmentation fault)"));
    EXPECT_EQ(test::run(WindowsCrash::reason(42, 2)), std::nullopt);
}

TEST(CoreProcess, CrashHeadlines)
{
    const QString longLine = "panic: " + QString(294, 'x'); // 301 characters
    const std::vector<std::pair<QString, std::optional<QString>>> cases{
        {"starting\n  panic: runtime error: nil map  \ngoroutine 1", "panic: runtime error: nil map"},
        {"SIGSEGV: segmentation violation\nfatal error: unexpected signal", "fatal error: unexpected signal"},
        {"noise\nSIGSEGV: segmentation violation\nPC=0x0", "SIGSEGV: segmentation violation"},
        {"Exception 0xc0000005 0x0 0x8 0x7ff\nPC=0x1", "Exception 0xc0000005 0x0 0x8 0x7ff"},
        {"SIG: no name\nsigsegv: lower case\nexception 0x1", std::nullopt},
        {"", std::nullopt},
        {longLine, longLine.left(300) + QChar(0x2026)},
        {"panic: " + QString(293, 'x'), "panic: " + QString(293, 'x')},
    };
    for (const auto &[text, headline] : cases)
        EXPECT_EQ(CoreProcess::crashHeadline(text), headline) << text.left(40).toStdString();
}

TEST(CoreProcess, CrashReasonPrefersAFreshCrashFileOverTheTail)
{
    QTemporaryDir working;
    const QString file = CoreProcess::crashOutputFile(working.path(), 1);
    EXPECT_EQ(file, working.filePath("data/stderrGRPC_NORMAL.log"));
    EXPECT_EQ(CoreProcess::crashOutputFile(working.path(), 9), working.filePath("data/stderr9.log"));
    QDir().mkpath(working.filePath("data"));
    test::writeFile(file, "panic: from the file\n");
    const QStringList tail{"SIGABRT: abort"};
    const QDateTime start = QDateTime::currentDateTimeUtc();

    EXPECT_EQ(CoreProcess::crashReasonOf(file, tail, start), QString("panic: from the file"));
    QFile stale(file);
    ASSERT_TRUE(stale.open(QIODevice::ReadWrite));
    ASSERT_TRUE(stale.setFileTime(start.addSecs(-2), QFileDevice::FileModificationTime));
    stale.close();
    EXPECT_EQ(CoreProcess::crashReasonOf(file, tail, start), QString("SIGABRT: abort"));
    EXPECT_EQ(CoreProcess::crashReasonOf(working.filePath("missing.log"), {"just noise"}, start), std::nullopt);
}

TEST(CoreProcess, CommandLine)
{
    CoreProcessOptions options{.executable = "/opt/QuorvelCoreEngine",
                               .baseDir = "/b",
                               .workingDir = "/w",
                               .tempDir = "/t",
                               .listen = "127.0.0.1:17079",
                               .mode = 1,
                               .secret = "secret-never-on-the-line"};
    const QStringList plain = CoreProcess::argumentsFor(options, 4242);
    EXPECT_EQ(plain, (QStringList{"core", "--base-dir", "/b", "--working-dir", "/w", "--temp-dir", "/t", "--listen",
                                  "127.0.0.1:17079", "--mode", "1", "--owner-pid", "4242"}));
    options.debug = true;
    const QStringList debug = CoreProcess::argumentsFor(options, 4242);
    EXPECT_EQ(debug.size(), 14);
    EXPECT_EQ(debug.last(), "--debug");
    EXPECT_FALSE(debug.join(" ").contains("secret-never-on-the-line"));
}

} // namespace
} // namespace wendrake
