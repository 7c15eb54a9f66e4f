#pragma once

// One running Wendrake per user. A lock file in the user's runtime folder orders two first
// starts; the running instance listens on a local socket there (this user only) once its window
// exists, and every later start hands it its arguments and gives way.

#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

class QLocalSocket;

namespace wendrake::launcher {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    struct Paths {
        QString socket;
        QString lock;
    };
    // In XDG_RUNTIME_DIR (made, this user only, when missing), named after this user.
    static Paths defaultPaths();

    enum class Decision { run, gaveWay };

    explicit SingleInstance(Paths paths, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Whether this start may run. A start beside a running instance hands over its arguments
    // (with "--autostart" among them: nothing) and gives way; a start while another holds the
    // lock but listens not yet waits for it up to `waitLimit`.
    Decision decide(const QStringList &arguments, std::chrono::milliseconds waitLimit = std::chrono::seconds(5));

    // The arguments of a later start; `done` answers it.
    using Receiver = std::function<void(const QStringList &arguments, std::function<void()> done)>;
    void setReceiver(Receiver receiver) { m_receiver = std::move(receiver); }
    // How long a connected peer may take to send its message.
    void setPeerLimit(std::chrono::milliseconds limit) { m_peerLimit = limit; }

    // Listens for later starts (removing what a killed instance left at the socket path). Only
    // after decide() gave `run`. False when the socket cannot be made; the program runs on.
    bool listen();
    bool listening() const { return m_server && m_server->isListening(); }
    const Paths &paths() const { return m_paths; }

    static constexpr int kMaxPeers = 8;

private:
    bool tryLock();
    bool handOver(const QStringList &arguments, bool autostart);
    void accept();
    void serve(QLocalSocket *socket);

    Paths m_paths;
    int m_lockFd = -1;
    QPointer<QLocalServer> m_server;
    Receiver m_receiver;
    std::chrono::milliseconds m_peerLimit = std::chrono::seconds(3);
    int m_peers = 0;
};

} // namespace wendrake::launcher
