#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>

namespace wendrake {

class Error;

// The level scale; records compare by value.
enum class Level : int {
    ALL = 0,
    FINEST = 300,
    FINER = 400,
    FINE = 500,
    CONFIG = 700,
    INFO = 800,
    WARNING = 900,
    SEVERE = 1000,
    SHOUT = 1200,
    OFF = 2000,
};

QString levelName(Level level);
std::optional<Level> levelFromName(const QString &name);
// What lines, the log viewer and exports show ("trace", "debug", ...).
QString shortName(Level level);

using LogTime = std::chrono::sys_time<std::chrono::microseconds>;

struct LogRecord {
    Level level = Level::INFO;
    QString message;
    QString loggerName;
    LogTime time{};
    std::int64_t sequenceNumber = 0;
    std::optional<QString> error;
    // The error itself when one was logged, so the report filter can judge its kind.
    std::shared_ptr<const Error> errorValue;
    // Frames, innermost first, one per line: "#<n>  <function> (<path>:<line>:<column>)".
    std::optional<QString> stackTrace;
};

// A stack trace holding the one frame of the call site, in the frame-line form.
QString stackTraceOf(const std::source_location &where);

class Logger {
public:
    // The same name gives the same logger.
    static Logger &get(const QString &name);
    static Logger &app();       // "app.uncaught"
    static Logger &bootstrap(); // "boot.bootstrap"

    const QString &name() const { return m_name; }

    void log(Level level, const QString &message, std::optional<QString> error = std::nullopt,
             std::optional<QString> stackTrace = std::nullopt) const;

    void finest(const QString &m) const { log(Level::FINEST, m); }
    void finer(const QString &m) const { log(Level::FINER, m); }
    void fine(const QString &m) const { log(Level::FINE, m); }
    void config(const QString &m) const { log(Level::CONFIG, m); }
    void info(const QString &m, std::optional<QString> e = std::nullopt) const { log(Level::INFO, m, std::move(e)); }
    void warning(const QString &m, std::optional<QString> e = std::nullopt) const
    {
        log(Level::WARNING, m, std::move(e));
    }
    void severe(const QString &m, std::optional<QString> e = std::nullopt,
                std::optional<QString> st = std::nullopt) const
    {
        log(Level::SEVERE, m, std::move(e), std::move(st));
    }
    void shout(const QString &m, std::optional<QString> e = std::nullopt,
               std::optional<QString> st = std::nullopt) const
    {
        log(Level::SHOUT, m, std::move(e), std::move(st));
    }

    // SEVERE; without a stack trace the call site becomes one, so the line has an origin.
    void error(const QString &m, std::optional<QString> e = std::nullopt, std::optional<QString> st = std::nullopt,
               std::source_location where = std::source_location::current()) const;
    // The same with the error itself; its text form becomes the record's error text.
    void logError(Level level, const QString &message, const Error &error,
                  std::optional<QString> stackTrace = std::nullopt) const;
    void errorWith(const QString &m, const Error &e, std::optional<QString> st = std::nullopt,
                   std::source_location where = std::source_location::current()) const;
    // FINE; adds nothing.
    void debug(const QString &m, std::optional<QString> e = std::nullopt,
               std::optional<QString> st = std::nullopt) const
    {
        log(Level::FINE, m, std::move(e), std::move(st));
    }

    explicit Logger(QString name) : m_name(std::move(name)) {}

private:
    void deliver(LogRecord record) const;
    QString m_name;
};

Logger &appLogger(const QString &name);
Logger &infraLogger(const QString &name);
Logger &coreLogger(const QString &name);
Logger &bootLogger();

// Chooses "core.core", "core.service" or "core.config" by the core's log type number.
Logger &coreLogFor(int coreLogType);

// The root stream. Only the root's level gates records; sinks run synchronously
// inside the logging call, in the order they subscribed.
namespace logroot {
using Sink = std::function<void(const LogRecord &)>;
void setLevel(Level level);
Level level();
int subscribe(Sink sink);
void unsubscribe(int id);
} // namespace logroot

QString originOf(const QString &stackTrace);
QString messageOf(const LogRecord &record);
QString formatRecord(const LogRecord &record);

} // namespace wendrake

// Gives a class the logger of its layer named after the class.
#define WENDRAKE_APP_LOGGER(Class)                                                                                     \
    static ::wendrake::Logger &loggy()                                                                                 \
    {                                                                                                                  \
        return ::wendrake::appLogger(QStringLiteral(#Class));                                                          \
    }
#define WENDRAKE_INFRA_LOGGER(Class)                                                                                   \
    static ::wendrake::Logger &loggy()                                                                                 \
    {                                                                                                                  \
        return ::wendrake::infraLogger(QStringLiteral(#Class));                                                        \
    }
