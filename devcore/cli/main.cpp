// The stand-in command-line tool. Only "admin_bgservice disconnect": stops the
// elevated service's core over its secret-guarded channel.
#include "server/admin_bg.h"
#include "server/faults.h"

#include "qcore.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <iostream>
#include <string>
#include <thread>

// Exits 2 on wrong usage. Exits 1 when the secret cannot be read, the call fails, or the reply is
// anything other than stopped or already stopped. Exits 0 otherwise.
int main(int argc, char **argv)
{
    using namespace wendrake::devcore;
    if (argc != 3 || std::string(argv[1]) != "admin_bgservice" || std::string(argv[2]) != "disconnect") {
        std::cerr << "usage: QuorvelCore admin_bgservice disconnect" << std::endl;
        return 2;
    }
    // The cliHangs fault makes the tool never return, sleeping an hour at a time.
    if (Faults::fromEnvironment().cliHangs)
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    const auto secret = readServiceSecret();
    if (!secret) {
        std::cerr << "the VPN service is not installed: " << secret.error() << std::endl;
        return 1;
    }
    // The call carries the secret in its metadata and has a 5 s deadline.
    auto call = serviceCall(*secret, std::chrono::seconds(5));
    qcore::CoreInfoResponse reply;
    const auto status = qcore::Core::NewStub(serviceChannel(servicePort()))->Stop(call.get(), qcommon::Empty(), &reply);
    if (!status.ok()) {
        std::cerr << "the VPN service did not answer: " << status.error_message() << std::endl;
        return 1;
    }
    // EMPTY and ALREADY_STOPPED both count as success.
    if (reply.messagetype() != qcore::EMPTY && reply.messagetype() != qcore::ALREADY_STOPPED) {
        std::cerr << "the VPN service did not stop its core: " << reply.message() << std::endl;
        return 1;
    }
    return 0;
}
