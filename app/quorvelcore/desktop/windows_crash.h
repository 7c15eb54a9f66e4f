#pragma once

// Why the system ended the engine, in one short English phrase.

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace wendrake {

struct WindowsCrash {
    // The event log's record of the process, else the phrase of the exit
    // code; on Linux the signal that ended it. `signal` is set when the
    // process was ended by one.
    static QCoro::Task<std::optional<QString>> reason(qint64 processId, int exitCode,
                                                      std::optional<int> signal = std::nullopt);
    static std::optional<QString> describeExitCode(int exitCode);
    // The first "Application Error" record of the process in the event query's XML.
    static std::optional<QString> applicationErrorFor(const QString &xml, qint64 processId);
    // "ended by signal SIGSEGV (segmentation fault)".
    static QString describeSignal(int signal);
};

namespace crash_platform {
// One event-log query for the process; none where the platform keeps no such log.
QCoro::Task<std::optional<QString>> applicationErrorOf(qint64 processId);
// How many times reason() asks the event log, and the pause between attempts.
int eventLogAttempts();
} // namespace crash_platform

} // namespace wendrake
