#pragma once

// The stand-in's elevated background service, as the core library, the
// service itself and the command-line tool see it: where its secret lies, its
// port, a call to it, and the ensure step that brings it up.

#include "qcore.pb.h"

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace grpc {
class Channel;
class ClientContext;
class ServerContext;
class Status;
} // namespace grpc

namespace wendrake::devcore {

constexpr const char *kSecretHeader = "x-quorvel-secret";

// $PROGRAMDATA (else /var/lib), then Quorvel/AdminBgService.
std::filesystem::path serviceDataDir();
std::filesystem::path serviceSecretPath();
// DEVCORE_SERVICE_PORT, else 18020.
int servicePort();

std::expected<std::string, std::string> readServiceSecret();
// A new random secret, written owner-only in place of the old one.
std::expected<std::string, std::string> writeServiceSecret();

// Admits a call only with the secret in its header.
grpc::Status admitWithSecret(const grpc::ServerContext &context, const std::string &secret);

std::shared_ptr<grpc::Channel> serviceChannel(int port);
std::unique_ptr<grpc::ClientContext> serviceCall(const std::string &secret, std::chrono::milliseconds limit);

// The core's EnsureAdminBgService: asks the (simulated) administrator prompt,
// starts the service process when none answers, hands it the configuration and
// reports progress. Never runs request.clipath() and ignores the owner fields.
void ensureAdminBgService(const qcore::EnsureAdminBgServiceRequest &request, const std::function<bool()> &alive,
                          const std::function<bool(const qcore::EnsureAdminBgServiceEvent &)> &write);

} // namespace wendrake::devcore
