#pragma once

// The desktop way to the core: the in-process library, always set up and
// greeted over mutual TLS, and the engine program beside the launcher, started
// when a start of the core needs it and reached over a second such channel.
// The managed life cycle (options, start, stop, the elevated service) is the
// subclass's; this class gives it startEngine/stopEngine and the exit watch.

#include "quorvelcore/core_interface.h"
#include "quorvelcore/desktop/core_process.h"
#include "quorvelcore/desktop/grpc_client_identity.h"
#include "quorvelcore/desktop/mtls_channel_credentials.h"

#include <memory>
#include <optional>

namespace grpc {
class Channel;
}

namespace wendrake {

class Logger;

class CoreInterfaceDesktop : public CoreInterface {
    Q_OBJECT
public:
    struct Endpoints {
        int libraryPort = 17078;
        int enginePort = 17079;
        std::chrono::milliseconds greetingLimit{10000};
        CoreProcessOptions engine; // only the limits are read
    };

    CoreInterfaceDesktop();
    explicit CoreInterfaceDesktop(Endpoints endpoints);
    ~CoreInterfaceDesktop() override;

    // Prepares the engine when it is there, then sets up and greets the
    // library. Empty on success, else the failure text; an error that escapes
    // (a library that cannot be opened) propagates.
    QCoro::Task<QString> setup(Directories directories, bool debug) override;
    // The engine side of the program's exit: no engine starts afterwards.
    QCoro::Task<void> shutdown() override;

    // The running engine's client, a newly started one, or null without an
    // engine program. Throws what the start throws.
    QCoro::Task<std::shared_ptr<const CoreClient>> startEngine();
    QCoro::Task<void> stopEngine();
    bool engineRunning() const { return bool(m_engine); }
    std::shared_ptr<const CoreClient> engineClient() const { return m_engine ? m_engine->client : nullptr; }
    std::shared_ptr<CoreProcess> engineProcess() const { return m_engine ? m_engine->process : nullptr; }

protected:
    // An engine that was ready ended without being stopped.
    virtual void onCoreProcessExited(const QString &text);
    // "infra.<runtime class name>".
    Logger &log() const;

private:
    struct RunningEngine {
        std::shared_ptr<CoreProcess> process;
        std::shared_ptr<grpc::Channel> channel;
        std::shared_ptr<const CoreClient> client;
    };

    QCoro::Task<QString> prepareEngine(QString executable, Directories directories, bool debug);
    QCoro::Task<QString> setupLibrary(Directories directories, bool debug);
    QCoro::Task<QString> connectLibrary();
    QCoro::Task<void> watchExit(std::weak_ptr<CoreProcess> process, int exitCode);

    Endpoints m_endpoints;
    std::shared_ptr<grpc::Channel> m_libraryChannel;
    std::optional<MTLSChannelCredentials> m_libraryCredentials;
    std::optional<GrpcClientIdentity> m_engineIdentity;
    std::optional<CoreProcessOptions> m_engineStarter;
    std::optional<RunningEngine> m_engine;
};

} // namespace wendrake
