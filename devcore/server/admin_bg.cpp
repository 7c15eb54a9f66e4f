/*
 * Starts and reaches a background service over local gRPC, guarded by a shared secret kept in a
 * file. writeServiceSecret creates the secret. readServiceSecret and serviceCall attach it as
 * metadata to each call, and admitWithSecret checks it on the receiving side. ensureAdminBgService
 * runs the request flow and reports progress through write. If nothing answers on servicePort, it
 * starts the service program detached and polls for up to 10 s, then sends the configuration with
 * Restart. PROGRAMDATA and DEVCORE_SERVICE_PORT redirect the data directory and the port.
 */
#include "server/admin_bg.h"

#include "adminbgservice.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace wendrake::devcore {
namespace {

using namespace std::chrono_literals;

// Lower-case hex, two characters per byte; {0x0f, 0xa0} gives "0fa0".
std::string hex(const unsigned char *bytes, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

qcore::EnsureAdminBgServiceEvent event(qcore::EnsureAdminBgServiceProgress progress, const std::string &message = {})
{
    qcore::EnsureAdminBgServiceEvent out;
    out.set_progress(progress);
    out.set_message(message);
    return out;
}

// The service program lies beside this library or program.
std::filesystem::path serviceProgram()
{
    // dladdr on a function defined here finds the file that contains this code, whether that is
    // the library or a program. If it fails, the running executable is used instead.
    Dl_info info{};
    std::filesystem::path here;
    if (dladdr(reinterpret_cast<void *>(&serviceProgram), &info) && info.dli_fname)
        here = std::filesystem::absolute(info.dli_fname);
    else
        here = std::filesystem::read_symlink("/proc/self/exe");
    return here.parent_path() / "QuorvelAdminBgService";
}

// Detached from this process: a service outlives the program that asked for it.
bool spawnDetached(const std::filesystem::path &program)
{
    // Double fork. The first child starts a new session, forks the grandchild that execs, and
    // exits at once, so waitpid returns quickly and the service is not left as this process's
    // child. A true result only means the intermediate child exited 0; it does not show that the
    // exec succeeded.
    const std::string path = program.string();
    char *const argv[] = {const_cast<char *>(path.c_str()), nullptr};
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        setsid();
        if (fork() == 0) {
            // Standard input comes from /dev/null; the other streams are inherited.
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            execv(path.c_str(), argv);
            // Exit code 127 marks a failed exec in the grandchild.
            _exit(127);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Returns true when a Status call carrying the current secret succeeds within 1 s. An unreadable
// secret file counts as no answer.
bool answers(int port)
{
    const auto secret = readServiceSecret();
    if (!secret)
        return false;
    auto stub = adminbgservice::QuorvelAdminBG::NewStub(serviceChannel(port));
    adminbgservice::AdminBgResponse reply;
    auto call = serviceCall(*secret, 1s);
    return stub->Status(call.get(), qcommon::Empty(), &reply).ok();
}

} // namespace

std::filesystem::path serviceDataDir()
{
    const char *programData = std::getenv("PROGRAMDATA");
    // Falls back to /var/lib when PROGRAMDATA is unset or empty.
    const std::filesystem::path root = programData && *programData ? programData : "/var/lib";
    return root / "Quorvel" / "AdminBgService";
}

std::filesystem::path serviceSecretPath()
{
    return serviceDataDir() / "control.secret";
}

int servicePort()
{
    const char *text = std::getenv("DEVCORE_SERVICE_PORT");
    const int port = text ? std::atoi(text) : 0;
    // A value that is unset, 0, non-numeric or 70000 all give 18020.
    return port > 0 && port < 65536 ? port : 18020;
}

std::expected<std::string, std::string> readServiceSecret()
{
    std::ifstream in(serviceSecretPath());
    if (!in)
        return std::unexpected("cannot read " + serviceSecretPath().string());
    std::ostringstream text;
    text << in.rdbuf();
    std::string secret = text.str();
    // Trailing whitespace is trimmed, so a file ending in a newline still matches.
    while (!secret.empty() && std::isspace(static_cast<unsigned char>(secret.back())))
        secret.pop_back();
    return secret;
}

std::expected<std::string, std::string> writeServiceSecret()
{
    // 32 random bytes become a 64-character hex secret.
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return std::unexpected("no random bytes for the secret");
    const std::string secret = hex(bytes, sizeof bytes);
    std::error_code error;
    std::filesystem::create_directories(serviceDataDir(), error);
    if (error)
        return std::unexpected("cannot create " + serviceDataDir().string() + ": " + error.message());
    // The secret is written to a .tmp file and renamed into place, so readers never see half a
    // secret. A leftover .tmp is removed first because O_EXCL would otherwise fail. O_NOFOLLOW
    // refuses a symlink at that path.
    const auto temporary = serviceSecretPath().string() + ".tmp";
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::unexpected("cannot write " + temporary);
    // fchmod sets exactly 0600 whatever the umask left, and fsync runs before the rename.
    const bool written = ::write(fd, secret.data(), secret.size()) == static_cast<ssize_t>(secret.size()) &&
                         ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
    ::close(fd);
    // On any failure the temporary file is removed and the old secret, if any, stays.
    if (!written || ::rename(temporary.c_str(), serviceSecretPath().c_str()) != 0) {
        ::unlink(temporary.c_str());
        return std::unexpected("cannot write " + serviceSecretPath().string());
    }
    return secret;
}

grpc::Status admitWithSecret(const grpc::ServerContext &context, const std::string &secret)
{
    const auto &metadata = context.client_metadata();
    const auto found = metadata.find(kSecretHeader);
    if (found == metadata.end())
        return grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "the VPN service secret is missing");
    const auto &given = found->second;
    // The length is compared first; CRYPTO_memcmp then compares the bytes in time that does not
    // depend on where they differ.
    if (given.size() != secret.size() || CRYPTO_memcmp(given.data(), secret.data(), secret.size()) != 0)
        return grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "the VPN service secret is wrong");
    return grpc::Status::OK;
}

std::shared_ptr<grpc::Channel> serviceChannel(int port)
{
    return grpc::CreateChannel("127.0.0.1:" + std::to_string(port), grpc::InsecureChannelCredentials());
}

std::unique_ptr<grpc::ClientContext> serviceCall(const std::string &secret, std::chrono::milliseconds limit)
{
    auto context = std::make_unique<grpc::ClientContext>();
    context->AddMetadata(kSecretHeader, secret);
    // The deadline is measured on the system clock from the moment the call is built.
    context->set_deadline(std::chrono::system_clock::now() + limit);
    return context;
}

// write returns false once the caller's stream is gone, and alive is polled during the waits.
// DEVCORE_ADMIN_PROMPT "refuse", "fail" or "hang" stops early; an unset variable or any other
// value goes on as "allow".
void ensureAdminBgService(const qcore::EnsureAdminBgServiceRequest &request, const std::function<bool()> &alive,
                          const std::function<bool(const qcore::EnsureAdminBgServiceEvent &)> &write)
{
    if (!write(event(qcore::ENSURE_ADMIN_BG_WAITING_FOR_ELEVATION)))
        return;
    const char *promptText = std::getenv("DEVCORE_ADMIN_PROMPT");
    const std::string prompt = promptText ? promptText : "allow";
    if (prompt == "refuse") {
        write(event(qcore::ENSURE_ADMIN_BG_FAILED_PERMISSION_DENIED, "the administrator prompt was refused"));
        return;
    }
    if (prompt == "fail") {
        write(event(qcore::ENSURE_ADMIN_BG_FAILED_OTHER, "the VPN service could not be installed (test switch)"));
        return;
    }
    if (prompt == "hang") {
        // Sends nothing more and waits until the caller goes away.
        while (alive())
            std::this_thread::sleep_for(100ms);
        return;
    }
    if (!write(event(qcore::ENSURE_ADMIN_BG_SERVICE_STARTING)))
        return;

    const int port = servicePort();
    // A service that already answers is reused as it is; the program is started only when nothing
    // answers.
    if (!answers(port)) {
        if (!spawnDetached(serviceProgram())) {
            write(event(qcore::ENSURE_ADMIN_BG_FAILED_OTHER, "cannot start " + serviceProgram().string()));
            return;
        }
        // Polls every 100 ms for up to 10 s. If the caller goes away, it returns without a further
        // event.
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (!answers(port)) {
            if (!alive())
                return;
            if (std::chrono::steady_clock::now() > until) {
                write(event(qcore::ENSURE_ADMIN_BG_FAILED_OTHER, "the VPN service did not answer within 10 s"));
                return;
            }
            std::this_thread::sleep_for(100ms);
        }
    }

    adminbgservice::AdminBgStartRequest start;
    start.set_configcontent(request.configcontent());
    start.set_configname(request.configname());
    start.set_settingsjson(request.settingsjson());
    *start.mutable_resources() = request.resources();
    start.set_disablememorylimit(request.disablememorylimit());
    start.set_proxyonly(request.proxyonly());
    const auto secret = readServiceSecret();
    adminbgservice::AdminBgResponse reply;
    // An unreadable secret file sends an empty value instead of ending the flow here.
    auto call = serviceCall(secret.value_or(std::string()), 15s);
    const auto status =
        adminbgservice::QuorvelAdminBG::NewStub(serviceChannel(port))->Restart(call.get(), start, &reply);
    if (!status.ok()) {
        write(event(qcore::ENSURE_ADMIN_BG_FAILED_OTHER,
                    "the VPN service did not take the configuration: " + status.error_message()));
        return;
    }
    // A non-empty message in the reply counts as failure, even when the call itself succeeded.
    if (!reply.message().empty()) {
        write(event(qcore::ENSURE_ADMIN_BG_FAILED_OTHER, reply.message()));
        return;
    }
    auto connected = event(qcore::ENSURE_ADMIN_BG_SERVICE_CONNECTED);
    // The connected event tells the caller which port the service answers on.
    connected.set_serviceport(static_cast<uint32_t>(port));
    write(connected);
}

} // namespace wendrake::devcore
