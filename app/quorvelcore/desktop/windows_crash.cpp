/*
 * Builds a short English reason for an engine process that has ended. reason() asks the platform's
 * event log a set number of times, pausing half a second after each miss. If that finds nothing,
 * it falls back to the signal name or a phrase for the exit code. applicationErrorFor picks the
 * matching Application Error record out of the query's XML by process id. One shared table turns
 * known exception codes into phrases for both paths.
 */
#include "quorvelcore/desktop/windows_crash.h"

#include <QRegularExpression>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <csignal>
#include <cstring>
#include <map>

namespace wendrake {
namespace {

const std::map<quint32, const char *> &phrases()
{
    // Keyed by the unsigned 32-bit code, so a negative exit code must be cast before lookup.
    static const std::map<quint32, const char *> table{
        {0xC0000005u, "access violation"},
        {0xC0000409u, "a fail-fast exit or a stack buffer overrun"},
        {0xC00000FDu, "stack overflow"},
        {0xC0000374u, "heap corruption"},
        {0xC0000017u, "out of memory"},
        {0xC000009Au, "out of system resources"},
        {0xC0000135u, "a DLL it needs was not found"},
        {0xC0000142u, "a DLL failed to initialize"},
        {0xC000001Du, "an illegal instruction"},
        {0xC0000094u, "an integer division by zero"},
        {0xC000013Au, "ended with Ctrl+C or its console closing"},
        {0x40010004u, "ended by a debugger or with the system shutting down"},
        {0xE06D7363u, "an unhandled C++ exception"},
    };
    return table;
}

std::optional<quint32> parseHex(QString text)
{
    // Accepts the text with or without a "0x" prefix in either case. For example, "0x1A2B" gives
    // 6699, and non-hex text gives nothing.
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        text = text.mid(2);
    bool ok = false;
    const quint32 value = text.toUInt(&ok, 16);
    return ok ? std::optional(value) : std::nullopt;
}

// Each signal defined on the platform adds one comparison; an unlisted number returns null and is
// shown as digits.
const char *signalName(int signal)
{
    // not every platform defines every signal
#define WENDRAKE_SIGNAL(name)                                                                                          \
    if (signal == name)                                                                                                \
        return #name;
#ifdef SIGHUP
    WENDRAKE_SIGNAL(SIGHUP)
#endif
#ifdef SIGINT
    WENDRAKE_SIGNAL(SIGINT)
#endif
#ifdef SIGQUIT
    WENDRAKE_SIGNAL(SIGQUIT)
#endif
#ifdef SIGILL
    WENDRAKE_SIGNAL(SIGILL)
#endif
#ifdef SIGTRAP
    WENDRAKE_SIGNAL(SIGTRAP)
#endif
#ifdef SIGABRT
    WENDRAKE_SIGNAL(SIGABRT)
#endif
#ifdef SIGBUS
    WENDRAKE_SIGNAL(SIGBUS)
#endif
#ifdef SIGFPE
    WENDRAKE_SIGNAL(SIGFPE)
#endif
#ifdef SIGKILL
    WENDRAKE_SIGNAL(SIGKILL)
#endif
#ifdef SIGUSR1
    WENDRAKE_SIGNAL(SIGUSR1)
#endif
#ifdef SIGSEGV
    WENDRAKE_SIGNAL(SIGSEGV)
#endif
#ifdef SIGUSR2
    WENDRAKE_SIGNAL(SIGUSR2)
#endif
#ifdef SIGPIPE
    WENDRAKE_SIGNAL(SIGPIPE)
#endif
#ifdef SIGALRM
    WENDRAKE_SIGNAL(SIGALRM)
#endif
#ifdef SIGTERM
    WENDRAKE_SIGNAL(SIGTERM)
#endif
#ifdef SIGSYS
    WENDRAKE_SIGNAL(SIGSYS)
#endif
#ifdef SIGXCPU
    WENDRAKE_SIGNAL(SIGXCPU)
#endif
#undef WENDRAKE_SIGNAL
    return nullptr;
}

} // namespace

QCoro::Task<std::optional<QString>> WindowsCrash::reason(qint64 processId, int exitCode, std::optional<int> signal)
{
    // On Linux this is 0, so the loop is skipped and the signal or exit code decides at once.
    // Otherwise a pause follows every miss, including the last one.
    const int attempts = crash_platform::eventLogAttempts();
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (auto found = co_await crash_platform::applicationErrorOf(processId))
            co_return found;
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(500);
        co_await qCoro(pause).waitForTimeout();
    }
    // When both are known, the signal is preferred over the exit code.
    if (signal)
        co_return describeSignal(*signal);
    co_return describeExitCode(exitCode);
}

std::optional<QString> WindowsCrash::describeExitCode(int exitCode)
{
    // Example: exit code -1073741819 casts to 0xC0000005 and gives "ended by Windows: access
    // violation (0xc0000005)". A code that is neither in the table nor 1 gives no reason.
    const auto code = static_cast<quint32>(exitCode);
    if (const auto found = phrases().find(code); found != phrases().end())
        return QStringLiteral("ended by Windows: %1 (0x%2)").arg(QLatin1String(found->second)).arg(code, 0, 16);
    if (code == 1)
        return QStringLiteral("ended with exit code 1: an error, or another program (Task Manager, an antivirus) "
                              "ended it");
    return std::nullopt;
}

QString WindowsCrash::describeSignal(int signal)
{
    const char *name = signalName(signal);
    // Non-Windows builds add the C library's description of the signal in lower case.
    const QString shown = name ? QLatin1String(name) : QStringLiteral("%1").arg(signal);
#ifdef Q_OS_WIN
    return QStringLiteral("ended by signal %1").arg(shown);
#else
    return QStringLiteral("ended by signal %1 (%2)").arg(shown, QString::fromLocal8Bit(strsignal(signal)).toLower());
#endif
}

std::optional<QString> WindowsCrash::applicationErrorFor(const QString &xml, qint64 processId)
{
    // Non-greedy patterns match each Event element and each Data element separately; the dot
    // option lets a match span lines.
    static const QRegularExpression event(QStringLiteral("<Event[ >].*?</Event>"),
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression data(QStringLiteral("<Data(?:\\s[^>]*)?>(.*?)</Data>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    for (auto records = event.globalMatch(xml); records.hasNext();) {
        const QString record = records.next().captured(0);
        QStringList values;
        for (auto items = data.globalMatch(record); items.hasNext();)
            values << items.next().captured(1).trimmed();
        // Records with fewer than nine Data values are skipped. Index 8 holds the process id in
        // hex, 6 the exception code, 3 the place named in the phrase and 7 the offset.
        if (values.size() < 9)
            continue;
        const auto pid = parseHex(values[8]);
        if (!pid || qint64(*pid) != processId)
            continue;
        QString code = values[6];
        QString phrase;
        if (const auto parsed = parseHex(values[6])) {
            // Normalised to eight zero-padded hex digits, so 5 becomes 0x00000005. A code that
            // cannot be parsed is shown as written, with no phrase.
            code = QStringLiteral("0x%1").arg(*parsed, 8, 16, QLatin1Char('0'));
            if (const auto found = phrases().find(*parsed); found != phrases().end())
                phrase = QStringLiteral(", ") + QLatin1String(found->second);
        }
        // Only the first matching record is used; later ones are ignored.
        return QStringLiteral("a native crash in %1 (exception %2%3 at offset %4)")
            .arg(values[3], code, phrase, values[7]);
    }
    return std::nullopt;
}

} // namespace wendrake
