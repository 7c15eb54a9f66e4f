/*
 * Implements loggers, the root stream and line formatting. Named loggers live for the whole
 * process in a registry guarded by a mutex. A logging call builds a record stamped with the time,
 * and deliver either runs it at once or queues it to the application's thread. There the root
 * level gates it, a global sequence number is assigned, and publish passes it to each sink in
 * subscription order. stackTraceOf, originOf and formatRecord write and read one frame-line form,
 * so a formatted line can name the code that logged it.
 */
#include "core/logger/logger.h"
#include "core/model/failures.h"
#include "core/utils/portable.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace wendrake {

namespace {

struct LevelInfo {
    Level level;
    const char *name;
    const char *shortName;
};

// Several levels share a short name, such as FINEST and FINER both "trace"; levelFromName matches
// only the upper-case names.
constexpr LevelInfo kLevels[] = {
    {Level::ALL, "ALL", "all"},          {Level::FINEST, "FINEST", "trace"}, {Level::FINER, "FINER", "trace"},
    {Level::FINE, "FINE", "debug"},      {Level::CONFIG, "CONFIG", "debug"}, {Level::INFO, "INFO", "info"},
    {Level::WARNING, "WARNING", "warn"}, {Level::SEVERE, "SEVERE", "error"}, {Level::SHOUT, "SHOUT", "fatal"},
    {Level::OFF, "OFF", "off"},
};

// Returns null for a number that is no enumerator, such as Level(950).
const LevelInfo *infoOf(Level level)
{
    for (const auto &i : kLevels)
        if (i.level == level)
            return &i;
    return nullptr;
}

// Loggers are looked up from any thread (workers log too), so the registry alone is guarded.
std::mutex &registryMutex()
{
    static std::mutex m;
    return m;
}

// The level stays INFO until setLevel is called; subscription ids start at 1 and only grow.
struct Root {
    Level level = Level::INFO;
    int nextId = 1;
    std::vector<std::pair<int, logroot::Sink>> sinks;
};

Root &root()
{
    static Root r;
    return r;
}

// Atomic because, without an application object, deliver runs on whichever thread logged.
std::atomic<std::int64_t> g_sequence{0};

void publish(const LogRecord &record)
{
    // Copy: a sink may subscribe or unsubscribe while records are delivered.
    const auto sinks = root().sinks;
    for (const auto &[id, sink] : sinks) {
        try {
            sink(record);
        } catch (...) {
            // A sink never throws into the logging call.
        }
    }
}

// Cuts a compiler signature down to "Class::method".
QString plainFunctionName(const char *signature)
{
    // Example: "void wendrake::Foo::bar(int) const" is cut at the first "(" at depth 0 to "void
    // wendrake::Foo::bar", then after the last space at depth 0 to "wendrake::Foo::bar", then the
    // prefix goes, leaving "Foo::bar"; depth counting keeps spaces inside template arguments from
    // splitting the name.
    QString s = QString::fromUtf8(signature);
    int depth = 0;
    int cut = s.size();
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == u'<')
            ++depth;
        else if (c == u'>')
            --depth;
        else if (c == u'(' && depth == 0) {
            cut = i;
            break;
        }
    }
    s.truncate(cut);
    depth = 0;
    int start = 0;
    for (int i = s.size() - 1; i >= 0; --i) {
        const QChar c = s.at(i);
        if (c == u'>')
            ++depth;
        else if (c == u'<')
            --depth;
        else if (c == u' ' && depth == 0) {
            start = i + 1;
            break;
        }
    }
    s = s.mid(start);
    if (s.startsWith(QLatin1String("wendrake::")))
        s.remove(0, 10);
    return s.isEmpty() ? QStringLiteral("<unknown>") : s;
}

} // namespace

QString levelName(Level level)
{
    const auto *i = infoOf(level);
    // A level that is no enumerator prints as its number, such as "950".
    return i ? QString::fromLatin1(i->name) : QString::number(int(level));
}

std::optional<Level> levelFromName(const QString &name)
{
    for (const auto &i : kLevels)
        if (name == QLatin1String(i.name))
            return i.level;
    return std::nullopt;
}

QString shortName(Level level)
{
    const auto *i = infoOf(level);
    return i ? QString::fromLatin1(i->shortName) : levelName(level).toLower();
}

// A cached compile sees paths relative to the build folder; frames name the file in full.
static QString sourceFileName(const char *name)
{
    const QString file = QString::fromUtf8(name);
#ifdef WENDRAKE_COMPILE_DIR
    // Only relative names are joined to the compile folder; absolute ones pass unchanged.
    if (QDir::isRelativePath(file))
        return QDir::cleanPath(QStringLiteral(WENDRAKE_COMPILE_DIR "/") + file);
#endif
    return file;
}

QString stackTraceOf(const std::source_location &where)
{
    // Gives one frame such as "#0      Foo::bar (/src/a.cpp:12:5)", the form that originOf parses.
    return QStringLiteral("#0      %1 (%2:%3:%4)")
        .arg(plainFunctionName(where.function_name()), sourceFileName(where.file_name()))
        .arg(where.line())
        .arg(where.column());
}

Logger &Logger::get(const QString &name)
{
    std::lock_guard lock(registryMutex());
    // Loggers are never destroyed, so the returned references stay valid for the life of the
    // process; the lock covers both the map's creation and the lookup.
    static std::map<QString, std::unique_ptr<Logger>> loggers;
    auto &slot = loggers[name];
    if (!slot)
        slot = std::make_unique<Logger>(name);
    return *slot;
}

Logger &Logger::app()
{
    return get(QStringLiteral("app.uncaught"));
}
Logger &Logger::bootstrap()
{
    return get(QStringLiteral("boot.bootstrap"));
}

namespace {

LogRecord makeRecord(Level level, const QString &message, const QString &name, std::optional<QString> error,
                     std::optional<QString> stackTrace)
{
    LogRecord record;
    record.level = level;
    record.message = message;
    record.loggerName = name;
    // The time is taken at the call, before any hand-over, so a queued record keeps its call time.
    record.time = std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
    record.error = std::move(error);
    record.stackTrace = std::move(stackTrace);
    return record;
}

} // namespace

void Logger::log(Level level, const QString &message, std::optional<QString> error,
                 std::optional<QString> stackTrace) const
{
    deliver(makeRecord(level, message, m_name, std::move(error), std::move(stackTrace)));
}

void Logger::logError(Level level, const QString &message, const Error &error, std::optional<QString> stackTrace) const
{
    auto record = makeRecord(level, message, m_name, error.toString(), std::move(stackTrace));
    // A shared pointer lets every copy of the record share one Error.
    record.errorValue = std::make_shared<const Error>(error);
    deliver(std::move(record));
}

void Logger::errorWith(const QString &m, const Error &e, std::optional<QString> st, std::source_location where) const
{
    // A call-site trace is made only when the caller gave none.
    logError(Level::SEVERE, m, e, st ? std::move(st) : std::optional<QString>(stackTraceOf(where)));
}

void Logger::deliver(LogRecord record) const
{
    auto deliver = [record = std::move(record)]() mutable {
        // The level is checked at delivery, so a setLevel call between a worker's log and its
        // queued delivery decides the outcome.
        if (int(record.level) < int(root().level))
            return;
        // Numbers are taken after the level check, so dropped records use none, and they follow
        // delivery order.
        record.sequenceNumber = g_sequence.fetch_add(1);
        publish(record);
    };
    // The sinks belong to the event loop; records of worker threads are handed over to it.
    auto *app = QCoreApplication::instance();
    // Without an application object, or on its thread, the sinks run at once; otherwise the record
    // reaches them later from the event loop.
    if (app && QThread::currentThread() != app->thread())
        QMetaObject::invokeMethod(app, std::move(deliver), Qt::QueuedConnection);
    else
        deliver();
}

void Logger::error(const QString &m, std::optional<QString> e, std::optional<QString> st,
                   std::source_location where) const
{
    // As with errorWith, the call-site trace stands in only when none was passed.
    log(Level::SEVERE, m, std::move(e), st ? std::move(st) : std::optional<QString>(stackTraceOf(where)));
}

Logger &appLogger(const QString &name)
{
    return Logger::get(QStringLiteral("app.") + name);
}
Logger &infraLogger(const QString &name)
{
    return Logger::get(QStringLiteral("infra.") + name);
}
Logger &coreLogger(const QString &name)
{
    return Logger::get(QStringLiteral("core.") + name);
}
Logger &bootLogger()
{
    return Logger::bootstrap();
}

Logger &coreLogFor(int coreLogType)
{
    // Any number other than 1 or 2 falls to "core.core".
    switch (coreLogType) {
    case 1:
        return coreLogger(QStringLiteral("service"));
    case 2:
        return coreLogger(QStringLiteral("config"));
    default:
        return coreLogger(QStringLiteral("core"));
    }
}

namespace logroot {
void setLevel(Level level)
{
    root().level = level;
}
Level level()
{
    return root().level;
}
int subscribe(Sink sink)
{
    const int id = root().nextId++;
    root().sinks.emplace_back(id, std::move(sink));
    return id;
}
void unsubscribe(int id)
{
    // An unknown id removes nothing.
    std::erase_if(root().sinks, [id](const auto &p) { return p.first == id; });
}
} // namespace logroot

QString originOf(const QString &stackTrace)
{
#ifdef WENDRAKE_SOURCE_ROOT
    // Backslashes become slashes so the root compares with frames after their own replacement.
    static const QString ownTree = QString(QStringLiteral(WENDRAKE_SOURCE_ROOT "/")).replace(u'\\', u'/');
#else
    static const QString ownTree = QStringLiteral("/");
#endif
    static const QString loggerDir = QStringLiteral("core/logger/");
#ifdef Q_OS_WIN
    constexpr Qt::CaseSensitivity pathCase = Qt::CaseInsensitive;
#else
    constexpr Qt::CaseSensitivity pathCase = Qt::CaseSensitive;
#endif
    const auto lines = stackTrace.split(u'\n');
    for (const QString &frame : lines) {
        // Frames of a Windows build name files with backslashes after a drive letter, whichever
        // system reads them.
        const QString line = QString(frame).replace(u'\\', u'/');
        // Skips frames outside the source tree and those in the logger's own folder, so the origin
        // is the first caller outside logging.
        if (!line.contains(ownTree, pathCase) || line.contains(loggerDir, pathCase))
            continue;
        const qsizetype open = line.indexOf(u'(');
        const qsizetype close = line.lastIndexOf(u')');
        if (open < 0 || close < 0 || open >= close)
            continue;
        // "<file>:<line>:<column>", where the file may hold a colon of its own ("C:/...").
        const QString location = line.mid(open + 1, close - open - 1);
        // For "C:/src/a.cpp:12:5", columnAt is the last colon and lineAt the one before it; both
        // parts must read as unsigned numbers, and the drive colon stays in the file part.
        const qsizetype columnAt = location.lastIndexOf(u':');
        const qsizetype lineAt = columnAt > 0 ? location.lastIndexOf(u':', columnAt - 1) : -1;
        bool numbered = lineAt > 0;
        if (numbered) {
            location.mid(lineAt + 1, columnAt - lineAt - 1).toUInt(&numbered);
            if (numbered)
                location.mid(columnAt + 1).toUInt(&numbered);
        }
        if (!numbered)
            continue;
        QString function = line.left(open);
        function = function.trimmed();
        // Removes the "#<n>" frame number in front of the function.
        if (function.startsWith(u'#')) {
            qsizetype i = 1;
            while (i < function.size() && function.at(i).isDigit())
                ++i;
            function = function.mid(i);
        }
        function.remove(QStringLiteral(".<anonymous closure>"));
        function = function.trimmed();
        // The file is reduced to its last path segment, giving for example "Foo::bar (a.cpp:12)".
        const QString file = location.left(lineAt).section(u'/', -1);
        const QString lineNo = location.mid(lineAt + 1, columnAt - lineAt - 1);
        return QStringLiteral("%1 (%2:%3)").arg(function, file, lineNo);
    }
    // Empty when no frame qualifies; messageOf then shows the bare message.
    return {};
}

QString messageOf(const LogRecord &record)
{
    if (record.stackTrace) {
        const QString origin = originOf(*record.stackTrace);
        if (!origin.isEmpty())
            return record.message + QStringLiteral("  <-  ") + origin;
    }
    return record.message;
}

QString formatRecord(const LogRecord &record)
{
    using namespace std::chrono;
    const auto secs = floor<seconds>(record.time);
    const auto micros = (record.time - secs).count();
    const std::time_t t = system_clock::to_time_t(secs);
    const std::tm local = localTimeOf(t);
    char buf[32];
    // With 0.123456 s past the second, this writes ".123" and the next step adds "456"; with
    // .123000, only ".123" is written.
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  int(micros / 1000));
    QString line = QString::fromLatin1(buf);
    if (micros % 1000 != 0)
        line += QStringLiteral("%1").arg(int(micros % 1000), 3, 10, QChar(u'0'));
    // The short name is upper-cased, so SEVERE shows as "[ERROR]".
    line += QStringLiteral(" [") + shortName(record.level).toUpper() + QStringLiteral("] [") + record.loggerName +
            QStringLiteral("] ") + messageOf(record);
    return line;
}

} // namespace wendrake
