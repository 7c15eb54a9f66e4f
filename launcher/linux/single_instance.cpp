/*
 * Keeps one running instance per user, using a flock on a lock file and a local socket beside it.
 * decide first tries to hand the arguments to a listening instance, then alternates between taking
 * the lock and handing over until the wait limit. The lock holder later calls listen. Each
 * accepted connection from this user is read by a ForwardReader under a time limit, and complete
 * arguments go to the receiver, whose done callback writes the one-byte answer and closes the
 * connection. The lock descriptor stays open until destruction.
 */
#include "single_instance.h"

#include "forward_message.h"
#include "launcher_log.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wendrake::launcher {

namespace {

// decide retries every 100 ms, so the default 5 s limit gives about 50 rounds, each of which can
// also spend up to kConnectMs on a connect attempt.
constexpr auto kPollStep = std::chrono::milliseconds(100);
constexpr int kConnectMs = 1000;
constexpr int kAnswerMs = 5000;

QString runtimeFolder()
{
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    // Only a folder created here is set to 0700. An existing folder keeps its mode.
    if (!QFileInfo::exists(dir) && QDir().mkpath(dir))
        ::chmod(QFile::encodeName(dir).constData(), 0700);
    return dir;
}

// Both ends check that the other runs as this user.
bool peerIsThisUser(qintptr descriptor)
{
    // SO_PEERCRED gives the credentials of the process at the other end of a Unix socket. A
    // failure to read them counts as another user.
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::geteuid();
}

} // namespace

SingleInstance::Paths SingleInstance::defaultPaths()
{
    const QDir dir(runtimeFolder());
    // The effective uid goes into both names: uid 1000 gives Wendrake-1000.socket and
    // Wendrake-1000.lock, so users sharing a folder do not collide.
    const QString user = QString::number(::geteuid());
    return {dir.filePath(QStringLiteral("Wendrake-%1.socket").arg(user)),
            dir.filePath(QStringLiteral("Wendrake-%1.lock").arg(user))};
}

SingleInstance::SingleInstance(Paths paths, QObject *parent) : QObject(parent), m_paths(std::move(paths))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

bool SingleInstance::tryLock()
{
    if (m_lockFd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(m_paths.lock);
    // O_NOFOLLOW refuses a symbolic link at the lock path. Mode 0600 applies only when the file is
    // created.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        qCWarning(launcherLog, "cannot open the lock file %s", path.constData());
        return false;
    }
    // A non-blocking exclusive lock fails at once when the lock is held, so decide can keep
    // polling. The lock lasts as long as m_lockFd stays open.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_lockFd = fd;
    return true;
}

SingleInstance::Decision SingleInstance::decide(const QStringList &arguments, std::chrono::milliseconds waitLimit)
{
    // A whole argument: a link that merely contains the flag is still forwarded.
    const bool autostart = arguments.contains(QStringLiteral("--autostart"));
    // Handing over comes first: a running instance holds the lock for its whole life, so trying
    // the lock alone would never succeed.
    if (handOver(arguments, autostart))
        return Decision::gaveWay;
    const QDeadlineTimer deadline(waitLimit);
    while (true) {
        if (tryLock())
            return Decision::run;
        // Another start holds the lock and has no socket yet (or no more): wait for it.
        if (handOver(arguments, autostart))
            return Decision::gaveWay;
        // The deadline is checked after both attempts, so even a zero limit tries each of them
        // once.
        if (deadline.hasExpired())
            break;
        QThread::msleep(static_cast<unsigned long>(kPollStep.count()));
    }
    // Giving way here drops this start's arguments.
    qCWarning(launcherLog, "another start holds the lock but takes no arguments; giving way");
    return Decision::gaveWay;
}

bool SingleInstance::handOver(const QStringList &arguments, bool autostart)
{
    QLocalSocket socket;
    socket.connectToServer(m_paths.socket);
    // No listener, or no connection within kConnectMs, returns false so decide can try the lock.
    if (!socket.waitForConnected(kConnectMs))
        return false;
    if (!peerIsThisUser(socket.socketDescriptor())) {
        qCWarning(launcherLog, "the socket at %s belongs to another user", qPrintable(m_paths.socket));
        socket.abort();
        return false;
    }
    // An autostart only checks that an instance is running. The connection closes without a
    // message, and the instance discards it as incomplete.
    if (autostart) {
        socket.disconnectFromServer();
        return true;
    }
    const std::optional<QByteArray> message = encodeForwardMessage(arguments);
    // Arguments beyond the bounds are not sent, yet this start still gives way, so two instances
    // never run.
    if (!message) {
        qCWarning(launcherLog, "the arguments are too long to hand over");
        socket.abort();
        return true;
    }
    socket.write(*message);
    socket.waitForBytesWritten(kAnswerMs);
    const QDeadlineTimer answered(kAnswerMs);
    // Waits up to kAnswerMs for the answer byte and stops early if the instance disconnects. A
    // missing or wrong byte is only logged.
    while (socket.bytesAvailable() < 1 && socket.state() == QLocalSocket::ConnectedState && !answered.hasExpired())
        socket.waitForReadyRead(static_cast<int>(answered.remainingTime()));
    if (socket.read(1) != QByteArray(1, kForwardAnswer))
        qCWarning(launcherLog, "the running instance did not answer");
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen()
{
    // Without the lock taken in decide, this instance does not listen.
    if (m_lockFd < 0)
        return false;
    if (!m_server) {
        m_server = new QLocalServer(this);
        // UserAccessOption limits the socket to this user, and peerIsThisUser checks again for
        // each connection.
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    }
    if (m_server->isListening())
        return true;
    // Only the lock holder gets here: whatever lies at the path is a killed instance's socket
    // or a stray file.
    QLocalServer::removeServer(m_paths.socket);
    if (!m_server->listen(m_paths.socket)) {
        qCWarning(launcherLog, "cannot listen at %s: %s", qPrintable(m_paths.socket),
                  qPrintable(m_server->errorString()));
        return false;
    }
    return true;
}

void SingleInstance::accept()
{
    // Drains every pending connection, since one newConnection signal can stand for several.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // Once kMaxPeers (8) connections are being served, further ones are aborted until a served
        // socket is destroyed.
        if (m_peers >= kMaxPeers || !peerIsThisUser(socket->socketDescriptor())) {
            qCWarning(launcherLog, "a start was refused (too many at once or another user)");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        serve(socket);
    }
}

void SingleInstance::serve(QLocalSocket *socket)
{
    ++m_peers;
    // Shared so that the disconnected and readyRead handlers see the same reader.
    auto reader = std::make_shared<ForwardReader>();
    // Parented to the socket, so the timer dies with it. If it fires first, the peer is dropped.
    auto *limit = new QTimer(socket);
    limit->setSingleShot(true);
    // Guarded pointers, because the receiver may call done after the socket or this object is
    // gone.
    QPointer<SingleInstance> self(this);
    QPointer<QLocalSocket> peer(socket);
    // Each served socket ends in deleteLater, and its destruction frees the slot counted above.
    connect(socket, &QObject::destroyed, this, [this] { --m_peers; });
    connect(limit, &QTimer::timeout, socket, [socket] {
        qCWarning(launcherLog, "a start sent no complete message in time; dropped");
        socket->abort();
        socket->deleteLater();
    });
    // A peer that leaves before sending a complete message is deleted here. After done, deletion
    // waits for the answer.
    connect(socket, &QLocalSocket::disconnected, socket, [socket, reader] {
        if (reader->state() == ForwardReader::State::incomplete)
            socket->deleteLater();
    });
    connect(socket, &QLocalSocket::readyRead, socket, [self, peer, reader, limit] {
        if (!peer)
            return;
        const ForwardReader::State before = reader->state();
        const ForwardReader::State now = reader->feed(peer->readAll());
        // Only a change of state matters. Bytes that arrive after done are ignored by feed and
        // return here.
        if (now == before)
            return;
        if (now == ForwardReader::State::bad) {
            qCWarning(launcherLog, "a start sent a bad message (%s); dropped", reader->fault());
            peer->abort();
            peer->deleteLater();
            return;
        }
        // A complete message stops the limit, so a slow receiver does not get the peer dropped.
        limit->stop();
        const auto answer = [peer] {
            if (!peer)
                return;
            peer->write(QByteArray(1, kForwardAnswer));
            peer->disconnectFromServer();
            peer->deleteLater();
        };
        // With no receiver set, the arguments are discarded but the peer is still answered.
        if (self && self->m_receiver)
            self->m_receiver(reader->arguments(), answer);
        else
            answer();
    });
    // By default the peer has 3 s from connecting to sending a complete message.
    limit->start(m_peerLimit);
}

} // namespace wendrake::launcher
