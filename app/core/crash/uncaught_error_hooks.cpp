/*
 * Sends errors that would otherwise be lost to the app logger and to the crash store: uncaught
 * exceptions at terminate, the toolkit's QML warnings and critical messages, and failures that
 * escape detached coroutines. installUncaughtErrorHooks chains onto the previous terminate and
 * message handlers, so they still run afterwards. Each path ends in logFrameworkError or
 * logPlatformError, which both log the error and record a crash text built by crashText.
 */
#include "core/crash/uncaught_error_hooks.h"

#include "core/crash/app_crash_store.h"
#include "core/logger/logger.h"
#include "core/utils/portable.h"

#include <QtGlobal>

#include <cstdlib>
#include <exception>
#include <memory>

#if defined(__GLIBC__)
#include <execinfo.h>
#endif

namespace wendrake {

QString errorTypeName(const Error &error)
{
    // A held exception is rethrown to learn its dynamic type. std::exception subclasses give their
    // typeid name, and others fall back to currentExceptionTypeName, then to "unknown".
    if (const auto *thrown = error.as<std::exception_ptr>(); thrown && *thrown) {
        try {
            std::rethrow_exception(*thrown);
        } catch (const std::exception &e) {
            return demangledName(typeid(e).name());
        } catch (...) {
            if (auto type = currentExceptionTypeName())
                return *type;
        }
        return QStringLiteral("unknown");
    }
    return demangledName(error.heldType().name());
}

QString currentStackTrace()
{
#if defined(__GLIBC__)
    void *frames[64];
    const int count = ::backtrace(frames, 64);
    // backtrace_symbols returns one malloc'd block, freed here with std::free; a null result
    // leaves the loop below empty.
    std::unique_ptr<char *, void (*)(void *)> symbols(::backtrace_symbols(frames, count), std::free);
    QStringList lines;
    // The first frame is this function.
    for (int i = 1; symbols && i < count; ++i)
        lines << QStringLiteral("#%1  %2").arg(i - 1).arg(QString::fromUtf8(symbols.get()[i]));
    return lines.join(QLatin1Char('\n'));
#else
    return {};
#endif
}

void logFrameworkError(const FrameworkErrorDetails &details)
{
    if (details.silent)
        return;
    QString message = QStringLiteral("Framework error in ") + details.library;
    if (details.context)
        message += QLatin1Char(' ') + *details.context;
    message += QStringLiteral(": ") + details.exceptionText;
    Logger::app().log(Level::SEVERE, message, details.exceptionText,
                      details.stackTrace ? details.stackTrace : std::optional<QString>(currentStackTrace()));
    recordAppCrash(crashText(message, details.stackTrace));
}

bool logPlatformError(const Error &error, const std::optional<QString> &stackTrace)
{
    const QString text = error.toString();
    Logger::app().severe(QStringLiteral("PlatformError: ") + text, text, stackTrace);
    recordAppCrash(
        crashText(QStringLiteral("Uncaught ") + errorTypeName(error) + QStringLiteral(": ") + text, stackTrace));
    return true;
}

namespace detail {
QCoro::Task<void> guardDetached(QCoro::Task<void> task)
{
    try {
        // Awaiting inside the wrapper keeps the task alive to its end and catches whatever it
        // throws; nothing is rethrown to the caller.
        co_await std::move(task);
    } catch (...) {
        logPlatformError(Error(std::current_exception()), std::nullopt);
    }
}
} // namespace detail

namespace {

std::terminate_handler previousTerminate = nullptr;
QtMessageHandler previousMessageHandler = nullptr;

[[noreturn]] void onTerminate()
{
    if (auto thrown = std::current_exception())
        logPlatformError(Error(thrown), currentStackTrace());
    else
        logPlatformError(Error(QStringLiteral("terminate called without an active exception")), currentStackTrace());
    // The earlier handler runs only after logging; abort ends the process if that handler returns
    // or none was set.
    if (previousTerminate)
        previousTerminate();
    std::abort();
}

// QML and JavaScript warnings are errors the toolkit caught while it built or ran a view;
// critical and fatal messages are errors from anywhere in it. Other messages pass on.
bool isFrameworkError(QtMsgType type, const QMessageLogContext &context)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        return true;
    if (type != QtWarningMsg)
        return false;
    // Null category or file pointers become empty strings, so the comparisons below never read
    // through null.
    const QLatin1String category(context.category ? context.category : "");
    const QLatin1String file(context.file ? context.file : "");
    return category == QLatin1String("qml") || category == QLatin1String("js") ||
           category.startsWith(QLatin1String("qt.qml")) || file.endsWith(QLatin1String(".qml"));
}

void onQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // A message raised while logging one must not loop back here.
    static thread_local bool handling = false;
    if (!handling && isFrameworkError(type, context)) {
        handling = true;
        FrameworkErrorDetails details;
        details.exceptionText = text;
        details.library = QLatin1String(context.category ? context.category : "default");
        if (context.file && *context.file)
            details.context = QStringLiteral("at %1:%2").arg(QString::fromUtf8(context.file)).arg(context.line);
        logFrameworkError(details);
        handling = false;
    }
    // The previous handler receives every message, error or not, so output still reaches wherever
    // it went before.
    if (previousMessageHandler)
        previousMessageHandler(type, context, text);
}

} // namespace

void installUncaughtErrorHooks()
{
    // Without this guard a second call would store onTerminate and onQtMessage as their own
    // predecessors, so each would call itself.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    previousTerminate = std::set_terminate(onTerminate);
    previousMessageHandler = qInstallMessageHandler(onQtMessage);
}

} // namespace wendrake
