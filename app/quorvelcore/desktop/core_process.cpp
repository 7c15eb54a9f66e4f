/*
 * Launches the engine program as a child process and turns its first output into a start
 * handshake. start passes the directories, listen address and owner pid as arguments and the
 * secret through the environment. It then waits until a ready line, an error line, a launch
 * failure, an early exit or the handshake limit settles the handshake. Only the first outcome
 * counts, and the ready line must carry a base64 certificate that becomes serverCertificatePem.
 * Standard error is logged and its last lines are kept for crash reasons; stop, killAndWait and
 * exitCode all wait on the ended signal.
 */
#include "quorvelcore/desktop/core_process.h"

#include "core/logger/logger.h"
#include "quorvelcore/desktop/quorvel_core_native_library.h"
#include "quorvelcore/desktop/windows_crash.h"
#include "quorvelcore/proto/qcore.pb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

namespace wendrake {
namespace {

constexpr auto kReady = "QUORVEL_CORE_READY ";
constexpr auto kError = "QUORVEL_CORE_ERROR ";
// Number of standard-error lines kept in m_tail for crash reasons.
constexpr int kTailLines = 50;
// Longest crash headline in characters before it is cut and given an ellipsis.
constexpr qsizetype kHeadlineLength = 300;

Logger &logger()
{
    return infraLogger(QStringLiteral("CoreProcess"));
}

QString modeName(int mode)
{
    // A mode without an enum name falls back to its number, so an invalid mode 99 gives "99".
    const std::string name = qcore::SetupMode_IsValid(mode) ? qcore::SetupMode_Name(mode) : std::string();
    return name.empty() ? QString::number(mode) : QString::fromStdString(name);
}

// Takes the complete lines out of `buffer`; with `all` the rest too.
QStringList takeLines(QByteArray &buffer, bool all)
{
    QStringList lines;
    qsizetype end;
    while ((end = buffer.indexOf('\n')) >= 0) {
        QByteArray line = buffer.left(end);
        buffer.remove(0, end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        lines << QString::fromUtf8(line);
    }
    if (all && !buffer.isEmpty()) {
        lines << QString::fromUtf8(buffer);
        buffer.clear();
    }
    return lines;
}

} // namespace

CoreProcess::CoreProcess(CoreProcessOptions options) : m_options(std::move(options))
{
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &CoreProcess::readOutput);
    connect(&m_process, &QProcess::readyReadStandardError, this, &CoreProcess::readErrors);
    connect(&m_process, &QProcess::finished, this, &CoreProcess::onFinished);
    connect(&m_process, &QProcess::errorOccurred, this, &CoreProcess::onError);
}

CoreProcess::~CoreProcess()
{
    // never leave an engine running behind a forgotten handle
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

std::optional<QString> CoreProcess::executablePath()
{
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("QuorvelCoreEngine.exe");
#else
    const QString name = QStringLiteral("QuorvelCoreEngine");
#endif
    const QString path = QDir(coreProgramDirectory()).absoluteFilePath(name);
    // Empty when the file is absent; setup then skips the engine and uses only the library.
    return QFileInfo(path).isFile() ? std::optional(path) : std::nullopt;
}

QStringList CoreProcess::argumentsFor(const CoreProcessOptions &options, qint64 ownerPid)
{
    QStringList arguments{QStringLiteral("core"),
                          QStringLiteral("--base-dir"),
                          options.baseDir,
                          QStringLiteral("--working-dir"),
                          options.workingDir,
                          QStringLiteral("--temp-dir"),
                          options.tempDir,
                          QStringLiteral("--listen"),
                          options.listen,
                          QStringLiteral("--mode"),
                          QString::number(options.mode),
                          QStringLiteral("--owner-pid"),
                          QString::number(ownerPid)};
    if (options.debug)
        arguments << QStringLiteral("--debug");
    return arguments;
}

QString CoreProcess::crashOutputFile(const QString &workingDir, int mode)
{
    // The file name depends on the mode's name, for example "data/stderr<name>.log" under the
    // working directory.
    return QDir(workingDir).filePath(QStringLiteral("data/stderr%1.log").arg(modeName(mode)));
}

QCoro::Task<std::shared_ptr<CoreProcess>> CoreProcess::start(CoreProcessOptions options)
{
    // Built with new because the constructor is not accessible to make_shared from outside the
    // class.
    std::shared_ptr<CoreProcess> process(new CoreProcess(options));
    QProcess &child = process->m_process;
    child.setProgram(options.executable);
    child.setArguments(argumentsFor(options, QCoreApplication::applicationPid()));
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUORVEL_CORE_SECRET"), options.secret);
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(QFileInfo(options.executable).absolutePath());
    process->m_startTime = QDateTime::currentDateTimeUtc();
    child.start(QIODevice::ReadWrite);
    // processId is 0 when the launch did not happen, so nothing is logged then.
    process->m_pid = child.processId();
    if (process->m_pid > 0)
        logger().info(QStringLiteral("core process %1 started: %2").arg(process->m_pid).arg(options.executable));

    // A launch failure can settle the handshake synchronously inside child.start. Waiting for the
    // signal then would wait the whole limit.
    if (!process->m_settled) {
        const auto settled = co_await qCoro(process.get(), &CoreProcess::handshakeSettled, options.handshakeLimit);
        // A timed-out wait is turned into a failure only if nothing settled in the meantime.
        if (!settled && !process->m_settled)
            process->settle(
                std::make_exception_ptr(CoreProcessTimeout(QStringLiteral("the core did not report ready within %1 s")
                                                               .arg(double(options.handshakeLimit.count()) / 1000.0)
                                                               .toStdString())));
    }
    // On any failure the child is killed before the exception propagates, so no half-started
    // engine is left.
    if (process->m_failure) {
        co_await process->killAndWait();
        std::rethrow_exception(process->m_failure);
    }
    const auto decoded =
        QByteArray::fromBase64Encoding(process->m_readyText.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Both the strict decoder and the character check must pass, so any character outside the
    // standard base64 alphabet fails the start.
    if (!decoded || process->m_readyText.contains(QRegularExpression(QStringLiteral("[^A-Za-z0-9+/=]")))) {
        co_await process->killAndWait();
        throw CoreProcessException("the core's ready line does not carry a base64 certificate");
    }
    process->m_serverCertificatePem = QString::fromUtf8(*decoded);
    co_return process;
}

QCoro::Task<std::shared_ptr<CoreProcess>> CoreProcess::startRetrying(CoreProcessOptions options)
{
    // Only a CoreProcessException whose text contains "already in use" is retried, and at most
    // options.attempts tries are made. With attempts 3, tries 1 and 2 pause retryDelay and try
    // again; the third failure is rethrown. Other exception types propagate at once.
    for (int attempt = 1;; ++attempt) {
        try {
            // a named task: g++ 12 destroys by-value arguments inside co_await twice
            auto starting = start(options);
            co_return co_await starting;
        } catch (const CoreProcessException &error) {
            if (attempt >= options.attempts ||
                !QString::fromUtf8(error.what()).contains(QLatin1String("already in use")))
                throw;
        }
        logger().info(
            QStringLiteral("core listen address in use, trying again [%1/%2]").arg(attempt).arg(options.attempts));
        QTimer pause;
        pause.setSingleShot(true);
        pause.setTimerType(Qt::PreciseTimer); // one second apart, not a little less
        pause.start(options.retryDelay);
        co_await qCoro(pause).waitForTimeout();
    }
}

void CoreProcess::settle(QString readyText)
{
    // Only the first outcome counts: a ready line after a timeout or an exit changes nothing.
    if (m_settled)
        return;
    m_settled = true;
    m_readyText = std::move(readyText);
    emit handshakeSettled();
}

void CoreProcess::settle(std::exception_ptr error)
{
    if (m_settled)
        return;
    m_settled = true;
    m_failure = std::move(error);
    emit handshakeSettled();
}

void CoreProcess::outputLine(const QString &line)
{
    if (!m_settled && line.startsWith(QLatin1String(kReady))) {
        // Both prefixes are 19 characters long, so mid(19) leaves the text after the marker.
        settle(line.mid(19).trimmed());
        return;
    }
    if (!m_settled && line.startsWith(QLatin1String(kError))) {
        settle(std::make_exception_ptr(CoreProcessException(line.mid(19).toStdString())));
        return;
    }
    if (!line.isEmpty())
        logger().debug(QStringLiteral("core: ") + line);
}

void CoreProcess::readOutput()
{
    m_stdout += m_process.readAllStandardOutput();
    for (const QString &line : takeLines(m_stdout, false))
        outputLine(line);
}

void CoreProcess::readErrors()
{
    m_stderr += m_process.readAllStandardError();
    // Once the process has ended, a last line without a newline is also taken. Before that it
    // waits in m_stderr for more bytes.
    for (const QString &line : takeLines(m_stderr, m_ended)) {
        if (line.isEmpty())
            continue;
        logger().debug(QStringLiteral("core: ") + line);
        m_tail << line;
        if (m_tail.size() > kTailLines)
            m_tail.removeFirst();
    }
}

void CoreProcess::onError(QProcess::ProcessError error)
{
    // Other errors, such as a crash, are also reported through finished, which handles them.
    if (error != QProcess::FailedToStart)
        return;
    m_ended = true;
    settle(std::make_exception_ptr(std::runtime_error("cannot start the core " + m_options.executable.toStdString() +
                                                      ": " + m_process.errorString().toStdString())));
    // A program that never ran still emits ended, so waiters on ended return with -1.
    emit ended(-1);
}

void CoreProcess::onFinished(int code, QProcess::ExitStatus status)
{
    // QProcess has read everything the engine wrote by now
    m_ended = true;
    readOutput();
    // The remaining standard output, including a last line without a newline, may still hold the
    // ready or error line.
    for (const QString &line : takeLines(m_stdout, true))
        outputLine(line);
    readErrors();
#ifdef Q_OS_WIN
    m_exitCode = code;
#else
    // On a crash the code is taken as the signal number and stored as 128 plus that number: signal
    // 9 gives exit code 137.
    if (status == QProcess::CrashExit) {
        m_signal = code;
        m_exitCode = 128 + code;
    } else {
        m_exitCode = code;
    }
#endif
    // Ending before the handshake fails the start, with a crash headline added when one is found.
    if (!m_settled) {
        auto reason = crashReasonOf(crashOutputFile(m_options.workingDir, m_options.mode), m_tail, m_startTime);
        QString message = QStringLiteral("the core exited (%1) before it was ready").arg(m_exitCode);
        if (reason)
            message += QStringLiteral(": ") + *reason;
        settle(std::make_exception_ptr(CoreProcessException(message.toStdString())));
    }
    emit ended(m_exitCode);
}

QCoro::Task<void> CoreProcess::killAndWait()
{
    if (m_ended)
        co_return;
    m_process.kill();
    // Waits at most five seconds for ended after the kill.
    co_await qCoro(this, &CoreProcess::ended, std::chrono::seconds(5));
}

QCoro::Task<int> CoreProcess::exitCode()
{
    if (!m_ended)
        co_await qCoro(this, &CoreProcess::ended);
    co_return m_exitCode;
}

QCoro::Task<void> CoreProcess::stop()
{
    // A second caller only waits for the end of the stop already in progress.
    if (m_stopping) {
        if (!m_ended)
            co_await qCoro(this, &CoreProcess::ended);
        co_return;
    }
    m_stopping = true;
    if (m_ended)
        co_return;
    // Asks for an orderly end by closing the engine's standard input, waits up to stopLimit for
    // ended, and kills the process after that.
    m_process.closeWriteChannel();
    const auto done = co_await qCoro(this, &CoreProcess::ended, m_options.stopLimit);
    if (!done && !m_ended) {
        logger().warning(QStringLiteral("core process %1 did not stop in time, killing it").arg(m_pid));
        m_process.kill();
        if (!m_ended)
            co_await qCoro(this, &CoreProcess::ended);
    }
}

QCoro::Task<std::optional<QString>> CoreProcess::crashReason()
{
    if (auto fromOutput = crashReasonOf(crashOutputFile(m_options.workingDir, m_options.mode), m_tail, m_startTime))
        co_return fromOutput;
    // Used only when neither the crash output file nor the kept standard-error lines contain a
    // recognised headline.
    co_return co_await WindowsCrash::reason(m_pid, m_exitCode, m_signal);
}

std::optional<QString> CoreProcess::crashReasonOf(const QString &file, const QStringList &tail,
                                                  const QDateTime &startTime)
{
    std::optional<QString> reason;
    const QFileInfo info(file);
    // The file counts only if it was modified no earlier than one second before this process
    // started. A file from an older run is ignored.
    if (info.exists() && info.lastModified() >= startTime.addMSecs(-1000)) {
        QFile output(file);
        if (output.open(QIODevice::ReadOnly))
            reason = crashHeadline(QString::fromUtf8(output.readAll()));
        else
            logger().debug(QStringLiteral("cannot read the core crash output: ") + output.errorString());
    }
    // Falls back to the kept standard-error lines when the file is absent, unreadable or has no
    // headline.
    if (!reason)
        reason = crashHeadline(tail.join(QLatin1Char('\n')));
    return reason;
}

std::optional<QString> CoreProcess::crashHeadline(const QString &text)
{
    static const QRegularExpression signalLine(QStringLiteral("^SIG[A-Z]+: "));
    static const QRegularExpression exceptionLine(QStringLiteral("^Exception 0x[0-9a-fA-F]+"));
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = line.trimmed();
    std::optional<QString> found;
    const auto first = [&lines](auto matches) -> std::optional<QString> {
        for (const QString &line : lines)
            if (matches(line))
                return line;
        return std::nullopt;
    };
    // Lines starting "panic: " or "fatal error: " are preferred, then signal lines, then exception
    // lines. Within each kind the first line found wins.
    found = first([](const QString &l) {
        return l.startsWith(QLatin1String("panic: ")) || l.startsWith(QLatin1String("fatal error: "));
    });
    if (!found)
        found = first([](const QString &l) { return signalLine.match(l).hasMatch(); });
    if (!found)
        found = first([](const QString &l) { return exceptionLine.match(l).hasMatch(); });
    // A 400-character line becomes its first 300 characters plus one ellipsis character.
    if (found && found->size() > kHeadlineLength)
        *found = found->left(kHeadlineLength) + QChar(0x2026);
    return found;
}

} // namespace wendrake
