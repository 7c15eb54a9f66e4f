// The engine program: the shared server in a process of its own, started by
// the client for each start of the core and stopped by closing its stdin.
#include "server/core_server.h"
#include "server/core_state.h"

#include "qcore.pb.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <signal.h>
#include <thread>

namespace {

using namespace wendrake::devcore;

// Errors go to stdout, the same stream as the ready line, behind a fixed prefix. The exit code
// defaults to 1; usage errors pass 2.
[[noreturn]] void fail(const std::string &message, int code = 1)
{
    std::cout << "QUORVEL_CORE_ERROR " << message << std::endl;
    std::exit(code);
}

// Returns the SetupMode name, or the number itself when the value is invalid or has no name; an
// unknown 7 gives "7".
std::string modeName(int mode)
{
    const std::string name = qcore::SetupMode_IsValid(mode) ? qcore::SetupMode_Name(mode) : std::string();
    return name.empty() ? std::to_string(mode) : name;
}

// The n-th start within this temporary directory; lets "in-use" outlive one run.
int countStart(const std::string &tempDir)
{
    // The count lives in the file devcore-starts. A missing or unreadable file leaves count at 0,
    // so the first start returns 1.
    const auto path = std::filesystem::path(tempDir) / "devcore-starts";
    int count = 0;
    std::ifstream(path) >> count;
    std::ofstream(path, std::ios::trunc) << ++count;
    return count;
}

// Writes a panic-like text to data/stderr<mode>.log under the working directory and to stderr,
// then exits 2. A failure to create the directory is swallowed into error.
[[noreturn]] void panic(const std::string &workingDir, int mode)
{
    const std::string text = "panic: devcore fault switch: panic before ready\n\ngoroutine 1 [running]:\nmain.main()\n";
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(workingDir) / "data", error);
    std::ofstream(std::filesystem::path(workingDir) / "data" / ("stderr" + modeName(mode) + ".log")) << text;
    std::cerr << text << std::flush;
    std::exit(2);
}

} // namespace

int main(int argc, char **argv)
{
    std::map<std::string, std::string> args;
    bool debug = false;
    if (argc < 2 || std::string(argv[1]) != "core")
        fail("usage: QuorvelCoreEngine core --base-dir DIR --working-dir DIR --temp-dir DIR --listen ADDR "
             "--mode N --owner-pid PID [--debug]",
             2);
    // --debug takes no value. Every other --name consumes the next argument, and a repeated name
    // keeps its last value. Anything else, including a trailing --name with no value, exits 2.
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--debug")
            debug = true;
        else if (arg.starts_with("--") && i + 1 < argc)
            args[arg] = argv[++i];
        else
            fail("unknown argument " + arg, 2);
    }
    for (const char *required : {"--base-dir", "--working-dir", "--temp-dir", "--listen", "--mode", "--owner-pid"})
        if (!args.contains(required))
            fail(std::string("missing argument ") + required, 2);
    // atoi and atol give 0 for text that is not a number.
    const int mode = std::atoi(args["--mode"].c_str());
    const long ownerPid = std::atol(args["--owner-pid"].c_str());

    // The fault switches act before any real check, in this order: plain exit, panic, address in
    // use.
    const Faults faults = Faults::fromEnvironment();
    if (faults.exitBeforeReady)
        std::exit(1);
    if (faults.panic)
        panic(args["--working-dir"], mode);
    // With inUseStarts 2, the first two starts in a temp directory fail with "address in use" and
    // the third goes on.
    if (faults.inUseStarts > 0 && countStart(args["--temp-dir"]) <= faults.inUseStarts)
        fail("listen tcp " + args["--listen"] + ": bind: address already in use");

    if (mode != 1)
        fail("unsupported set-up mode " + std::to_string(mode));
    const char *secret = std::getenv("QUORVEL_CORE_SECRET");
    if (!secret || !*secret)
        fail("QUORVEL_CORE_SECRET is not set");
    const auto certificatePath = std::filesystem::path(args["--base-dir"]) / "grpc" / "client.crt";
    std::ifstream certificateFile(certificatePath);
    const std::string certificate((std::istreambuf_iterator<char>(certificateFile)), std::istreambuf_iterator<char>());
    auto clients = std::make_shared<ClientCertificates>();
    if (auto added = clients->add(certificate); !added)
        fail("cannot use the client certificate " + certificatePath.string() + ": " + added.error());

    QCoreApplication app(argc, argv); // downloads run on Qt Network
    auto server = CoreServer::start(ServerConfig{args["--listen"], debug, faults, args["--working-dir"]}, clients);
    if (!server)
        fail(server.error());
    if (faults.slowStartMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(faults.slowStartMs));
    // The certificate is base64-encoded so the multi-line PEM fits on the single ready line. The
    // line is printed only after the optional slow-start delay.
    std::cout << "QUORVEL_CORE_READY "
              << QByteArray::fromStdString((*server)->certificatePem()).toBase64().toStdString() << std::endl;

    // the client stops the engine by closing stdin; a vanished owner does too
    std::thread([] {
        char buffer[256];
        // fread returns 0 at end of file or on error. Either way, quit is posted to the main event
        // loop by a queued call.
        while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
        }
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }).detach();
    QTimer owner;
    QObject::connect(&owner, &QTimer::timeout, [ownerPid] {
        // Signal 0 only tests whether the process exists. Only ESRCH counts as gone, and an owner
        // pid of 0 or below turns the check off.
        if (ownerPid > 0 && kill(static_cast<pid_t>(ownerPid), 0) != 0 && errno == ESRCH)
            QCoreApplication::quit();
    });
    owner.start(1000);
    app.exec();
    (*server)->core().log(qcore::INFO, qcore::SERVICE, "stopping: standard input closed");
    (*server)->shutdown();
    return 0;
}
