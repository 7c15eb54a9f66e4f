// The in-process core library: four C functions around the shared server.
#include "server/core_server.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#define DEVCORE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using wendrake::devcore::ClientCertificates;
using wendrake::devcore::CoreServer;
using wendrake::devcore::Faults;

// Guards server, setupCalls and setupResult. AddGrpcClientPublicKey does not take it.
std::mutex mutex;
// never freed: the server lives until the process ends, and tearing gRPC down
// during exit would race its own threads
CoreServer *server = nullptr;
// A heap-held shared pointer that is never freed, so it is not destroyed during exit. setup hands
// it to every server it starts.
auto *clients = new std::shared_ptr<ClientCertificates>(std::make_shared<ClientCertificates>());
// Counts every setup call, including ones made while already serving. The in-use fault compares
// against this count.
int setupCalls = 0;
std::string setupResult; // setup's text is not released by the caller

// strdup allocates with malloc, so the caller must release the result with freeString.
char *copy(const std::string &text)
{
    return strdup(text.c_str());
}

// Treats null as an empty string.
const char *text(const char *value)
{
    return value ? value : "";
}

} // namespace

// Checks run in order: already serving, mode, secret, in-use fault, then a real start. Empty text
// means success. The returned pointer stays valid only until the next setup call. baseDir, tempDir
// and the unnamed number are ignored, and the slow-start delay applies to every call.
DEVCORE_EXPORT char *setup(const char *baseDir, const char *workingDir, const char *tempDir, int mode,
                           const char *listen, const char *secret, long long, unsigned char debug)
{
    std::lock_guard lock(mutex);
    (void)baseDir, (void)tempDir;
    const Faults faults = Faults::fromEnvironment();
    ++setupCalls;
    if (server)
        setupResult.clear(); // already serving
    else if (mode != 1)
        setupResult = "unsupported set-up mode " + std::to_string(mode);
    else if (std::strlen(text(secret)) == 0)
        setupResult = "no shared secret given";
    else if (setupCalls <= faults.inUseStarts)
        setupResult = std::string("listen tcp ") + text(listen) + ": bind: address already in use";
    else {
        wendrake::devcore::ServerConfig config{text(listen), debug != 0, faults, text(workingDir)};
        auto started = CoreServer::start(config, *clients);
        setupResult = started ? std::string() : started.error();
        if (started)
            server = started->release();
    }
    if (faults.slowStartMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(faults.slowStartMs));
    return setupResult.data();
}

DEVCORE_EXPORT void freeString(char *value)
{
    std::free(value);
}

DEVCORE_EXPORT char *GetServerPublicKey()
{
    std::lock_guard lock(mutex);
    // Returns an empty string before a server has started. The caller frees the result with
    // freeString.
    return copy(server ? server->certificatePem() : std::string());
}

DEVCORE_EXPORT char *AddGrpcClientPublicKey(const char *pem)
{
    // Certificates go into the shared set that setup passes to the server.
    auto added = (*clients)->add(text(pem));
    return copy(added ? std::string() : "invalid client certificate: " + added.error());
}
