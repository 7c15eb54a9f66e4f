#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <expected>
#include <optional>

namespace wendrake {

// Root level to ALL and the ring sink; first of all, before anything logs.
void logStart();
// Opens the log file and subscribes the file sink; a failure leaves the sink off, silently.
void logAddFile(const QString &path);
// The "---- run started ..." marker in the log file.
void logMarkRun(const QString &text);
// Replaces the file's content with the lines joined by line feeds.
QCoro::Task<std::expected<void, QString>> writeLinesToFile(QString path, QStringList lines);

// The open log file, or none when the file sink is off.
std::optional<QString> logFilePath();

namespace logfile {
bool openLogFile(const QString &path);
void writeLogLine(const QString &line);
// Turns the sink off again (tests).
void reset();
} // namespace logfile

} // namespace wendrake
