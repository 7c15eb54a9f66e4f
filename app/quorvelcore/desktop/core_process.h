#pragma once

// The engine program as a child process: started with the shared secret in
// its environment, ready after one handshake line on standard output, stopped
// by closing its standard input.

#include <QDateTime>
#include <QObject>
#include <QProcess>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace wendrake {

// A start that failed: the engine's error line or its exit before the handshake.
class CoreProcessException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// No handshake line within the limit.
class CoreProcessTimeout : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CoreProcessOptions {
    QString executable;
    QString baseDir;
    QString workingDir;
    QString tempDir;
    QString listen;
    int mode = 1;
    QString secret;
    bool debug = false;
    // Limits; tests shorten them.
    std::chrono::milliseconds handshakeLimit{60000};
    std::chrono::milliseconds stopLimit{10000};
    std::chrono::milliseconds retryDelay{1000};
    int attempts = 5;
};

class CoreProcess : public QObject {
    Q_OBJECT
public:
    ~CoreProcess() override;

    // The engine in coreProgramDirectory(), when it is there.
    static std::optional<QString> executablePath();
    static QStringList argumentsFor(const CoreProcessOptions &options, qint64 ownerPid);
    // "stderr" + the mode's name + ".log" in the folder data of the working directory.
    static QString crashOutputFile(const QString &workingDir, int mode);

    // Ready to serve, or throws CoreProcessException, CoreProcessTimeout, or
    // std::runtime_error when the program cannot be started. A failed start
    // leaves no process behind.
    static QCoro::Task<std::shared_ptr<CoreProcess>> start(CoreProcessOptions options);
    // start(), tried again after retryDelay while the failure says "already in use".
    static QCoro::Task<std::shared_ptr<CoreProcess>> startRetrying(CoreProcessOptions options);

    qint64 processId() const { return m_pid; }
    const QString &serverCertificatePem() const { return m_serverCertificatePem; }
    const QStringList &stderrTail() const { return m_tail; }
    bool isStopping() const { return m_stopping; }
    bool hasEnded() const { return m_ended; }
    // The exit code once ended; on Linux a process ended by a signal gives
    // 128 + the signal, as shells report it.
    QCoro::Task<int> exitCode();
    // Closes standard input, kills after stopLimit; a second call only waits.
    QCoro::Task<void> stop();
    // Why an ended engine ended: its own output, else what the platform tells.
    QCoro::Task<std::optional<QString>> crashReason();

    static std::optional<QString> crashReasonOf(const QString &file, const QStringList &tail,
                                                const QDateTime &startTime);
    static std::optional<QString> crashHeadline(const QString &text);

signals:
    void ended(int exitCode);
    void handshakeSettled();

private:
    explicit CoreProcess(CoreProcessOptions options);

    void readOutput();
    void readErrors();
    void onFinished(int code, QProcess::ExitStatus status);
    void onError(QProcess::ProcessError error);
    void outputLine(const QString &line);
    void settle(QString readyText);
    void settle(std::exception_ptr error);
    QCoro::Task<void> killAndWait();

    CoreProcessOptions m_options;
    QProcess m_process;
    QDateTime m_startTime;
    qint64 m_pid = 0;
    QByteArray m_stdout;
    QByteArray m_stderr;
    QStringList m_tail;
    QString m_serverCertificatePem;
    bool m_settled = false;
    QString m_readyText;
    std::exception_ptr m_failure;
    bool m_stopping = false;
    bool m_ended = false;
    int m_exitCode = 0;
    std::optional<int> m_signal;
};

} // namespace wendrake
