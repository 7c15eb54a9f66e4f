/*
 * Runs one event-log query for recent Application Error records (event 1000, newest first, at most
 * ten) and hands the XML to applicationErrorFor, which finds the process.
 */
#include "quorvelcore/desktop/windows_crash.h"

#include <QProcess>

#include <QCoro/QCoroProcess>

namespace wendrake::crash_platform {

QCoro::Task<std::optional<QString>> applicationErrorOf(qint64 processId)
{
    QProcess query;
    query.setProgram(QStringLiteral("wevtutil"));
    query.setArguments({QStringLiteral("qe"), QStringLiteral("Application"),
                        QStringLiteral("/q:*[System[Provider[@Name=\"Application Error\"] and EventID=1000 and "
                                       "TimeCreated[timediff(@SystemTime) <= 120000]]]"),
                        QStringLiteral("/f:xml"), QStringLiteral("/rd:true"), QStringLiteral("/c:10")});
    auto running = qCoro(query);
    // Each wait is bounded to five seconds. A query that hangs is killed and given one more second
    // to exit, so one attempt stays bounded.
    if (!co_await running.start(std::chrono::seconds(5)))
        co_return std::nullopt;
    if (!co_await running.waitForFinished(std::chrono::seconds(5))) {
        query.kill();
        query.waitForFinished(1000);
        co_return std::nullopt;
    }
    // A failed query counts as no record, which lets reason() try again or fall back.
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        co_return std::nullopt;
    co_return WindowsCrash::applicationErrorFor(QString::fromUtf8(query.readAllStandardOutput()), processId);
}

int eventLogAttempts()
{
    return 4;
}

} // namespace wendrake::crash_platform
