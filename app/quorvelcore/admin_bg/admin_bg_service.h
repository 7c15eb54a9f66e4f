#pragma once

// The elevated background service seen from the client: where it keeps its
// secret, bringing it up through the core library, the plaintext channel that
// carries the secret on every call, handing it a configuration, its command-line
// tool and the system proxy it asks for. The desktop TUN interface composes
// these steps; each one is usable and testable on its own.
//
// Nothing goes to the service's port before the core library reported
// ENSURE_ADMIN_BG_SERVICE_CONNECTED and the secret was read.

#include "quorvelcore/core_clients.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

#include <QCoro/QCoroTask>

namespace wendrake {

// The service's own failure; its text is the message.
class VpnServiceFailure : public std::runtime_error {
public:
    explicit VpnServiceFailure(const QString &message);
};

struct AdminBgServicePlace {
    QString dataDir; // holds control.secret
    int port = 18020;

    QString secretPath() const;
    // PROGRAMDATA (else C:\ProgramData on Windows, /var/lib elsewhere), then
    // Quorvel/AdminBgService, on port 18020.
    static AdminBgServicePlace standard();
};

// QuorvelCore beside the running program when it exists, else QuorvelCli.
QString commandLineTool(const QString &programDir);
QString commandLineTool();
// USERNAME, or USER where the platform names it so; empty when neither is set.
QString ownerUser();

// control.secret, trimmed; fewer than 32 characters throw CoreStateError
// "The VPN service secret is missing. Reinstall the VPN service.", an
// unreadable file throws CoreStateError with the file's error.
QString readServiceSecret(const AdminBgServicePlace &place);

// Runs EnsureAdminBgService on the library client until the stream ends.
// Throws AdminPermissionRefused, VpnServiceFailure, CoreStateError (ended
// without CONNECTED), GrpcError (stream error, or the limit passed).
QCoro::Task<void> ensureAdminBgService(CoreClient library, qcore::EnsureAdminBgServiceRequest request,
                                       std::chrono::milliseconds within,
                                       std::shared_ptr<CallCancellation> cancellation = nullptr);

// The connection repository's say in a VPN start: handed the pending ensure,
// true to go on, false when the user backed out of the waiting dialog (the
// dialog service's runWhileVpnAdminWaiting fits it).
using ConfirmAdminBgStart = std::function<QCoro::Task<bool>(std::function<QCoro::Task<void>()> pending)>;

// Ensure, confirmed when `confirm` is given, then the secret read. A refusal
// or backing out throws AdminPermissionRefused; backing out also cancels the
// ensure call, and one that finishes anyway reads no secret.
QCoro::Task<QString> ensureAndReadSecret(CoreClient library, qcore::EnsureAdminBgServiceRequest request,
                                         AdminBgServicePlace place, ConfirmAdminBgStart confirm,
                                         std::chrono::milliseconds within);

// The plaintext channel to an attached service; every call of both clients
// carries "x-quorvel-secret".
class AdminBgServiceLink {
public:
    AdminBgServiceLink(const AdminBgServicePlace &place, const QString &secret);

    const std::shared_ptr<grpc::Channel> &channel() const { return m_channel; }
    std::shared_ptr<const CoreClient> core() const { return m_core; }
    const QuorvelAdminBGClient &admin() const { return m_admin; }

private:
    std::shared_ptr<grpc::Channel> m_channel;
    std::shared_ptr<const CoreClient> m_core;
    QuorvelAdminBGClient m_admin;
};

// Restart or Reload on the service, bounded by `within`. A reply whose message
// is not empty (nor "ok", "started", "reloaded") is the service saying it
// failed: VpnServiceFailure with that message. Call errors throw GrpcError.
QCoro::Task<void> sendToService(QuorvelAdminBGClient admin, adminbgservice::AdminBgStartRequest request, bool restart,
                                std::chrono::milliseconds within);

// Runs the tool without a shell. Exit code 0 passes; otherwise CoreStateError
// with its trimmed standard error, or "The VPN service command failed.". Not
// finished within the limit: killed, CoreTimeoutError (the core may still run).
QCoro::Task<void> runCommandLineTool(QString tool, QStringList arguments, std::chrono::milliseconds within);
// "admin_bgservice disconnect": stops the service's core.
QCoro::Task<void> stopServiceEngine(QString tool, std::chrono::milliseconds within);

// The system proxy that the service asks for, set for the signed-in user
// through the core library, and switched off again.
class ServiceSystemProxy {
public:
    // Asks Status (5 s); a non-empty systemProxy is set through the library.
    // A refusal throws CoreStateError "Could not set the system proxy: <message>"
    // without TUN and only logs with TUN; an empty one restores. Errors of the
    // Status call propagate.
    QCoro::Task<void> apply(CoreClient library, QuorvelAdminBGClient admin, bool tunEnabled);
    // Only while set; never throws.
    QCoro::Task<void> restore(CoreClient library);
    bool isSet() const { return *m_set; }

private:
    std::shared_ptr<bool> m_set = std::make_shared<bool>(false);
};

// Switches off a system proxy that an engine left behind; never throws.
QCoro::Task<void> clearEngineLeftovers(CoreClient library);

} // namespace wendrake
