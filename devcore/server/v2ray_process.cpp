/*
 * Runs an external v2ray program on a given configuration and watches it for its whole life. start
 * finds the program on PATH and writes the configuration to an owner-only file named after this
 * process. It then hands forking, output reading and reaping to one watcher thread. That thread
 * keeps the last lines of output, marks readiness when v2ray prints its start line, and records
 * the end; start waits up to ten seconds for one of these. An exit is reported through the exited
 * hook only after a confirmed start and when no stop was asked for; stopChild and the destructor
 * end the child and remove its file.
 */
#include "server/v2ray_process.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace wendrake::devcore {
namespace {

using namespace std::chrono_literals;

// Lines of output kept for error messages; older lines are dropped.
constexpr size_t kTailLines = 8;
// kReadyLimit bounds start's wait for the start line; kStopLimit bounds how long stopChild waits
// after SIGTERM before it sends SIGKILL.
constexpr auto kReadyLimit = 10s;
constexpr auto kStopLimit = 2s;

// Numbers the configuration files within this process so that two cores never get the same name,
// which the O_EXCL open below relies on.
std::atomic<int> configCounter{0};

std::expected<void, std::string> writeOwnerOnly(const std::string &path, const std::string &text)
{
    // O_EXCL makes the call fail on any existing path, so the file is always newly created, and
    // mode 0600 keeps it readable by the owner only.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::unexpected("cannot write " + path + ": " + std::strerror(errno));
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t rc = write(fd, text.data() + done, text.size() - done);
        if (rc < 0 && errno == EINTR)
            continue;
        // A zero-byte write counts as an error, and the half-written file is removed so no partial
        // configuration remains.
        if (rc <= 0) {
            close(fd);
            std::filesystem::remove(path);
            return std::unexpected("cannot write " + path + ": " + std::strerror(errno));
        }
        done += static_cast<size_t>(rc);
    }
    close(fd);
    return {};
}

// Files of cores that ended without stopping v2ray (a crash, a killed program) hold passwords:
// they go once their process is gone.
void removeLeftovers(const std::filesystem::path &folder)
{
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(folder, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with("v2ray-") || !name.ends_with(".json"))
            continue;
        // Names look like v2ray-<pid>-<n>.json; atol reads the pid after the six-character prefix
        // and stops at the next dash.
        const long pid = std::atol(name.c_str() + 6);
        // A file goes only when its process is certainly gone (ESRCH). A live process, even one of
        // another user (EPERM), keeps its file, and so does this process.
        if (pid > 0 && pid != getpid() && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            std::filesystem::remove(it->path(), error);
    }
}

} // namespace

std::expected<std::string, std::string> findV2ray()
{
    // Searches PATH in order and returns the first executable regular file named v2ray; empty
    // entries are skipped rather than taken as the current folder.
    const char *path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty())
            continue;
        const auto candidate = std::filesystem::path(folder) / "v2ray";
        if (access(candidate.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(candidate))
            return candidate.string();
    }
    return std::unexpected(std::string("the v2ray program was not found on PATH; the bundled core needs it to "
                                       "carry traffic (install the v2ray package, see scripts/setup)"));
}

std::expected<std::unique_ptr<V2rayProcess>, std::string>
V2rayProcess::start(const std::string &folder, const std::string &configText, Hooks hooks)
{
    auto program = findV2ray();
    if (!program)
        return std::unexpected(program.error());
    std::error_code error;
    // A failure to create the folder is ignored here; it shows up when the file is written below.
    std::filesystem::create_directories(folder, error);
    removeLeftovers(folder);
    std::unique_ptr<V2rayProcess> process(new V2rayProcess);
    process->hooks_ = std::move(hooks);
    process->configPath_ = (std::filesystem::path(folder) / ("v2ray-" + std::to_string(getpid()) + "-" +
                                                             std::to_string(++configCounter) + ".json"))
                               .string();
    if (auto written = writeOwnerOnly(process->configPath_, configText); !written)
        return std::unexpected(written.error());

    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) {
        std::filesystem::remove(process->configPath_);
        return std::unexpected(std::string("cannot make a pipe: ") + std::strerror(errno));
    }
    const int nullInput = open("/dev/null", O_RDONLY | O_CLOEXEC);
    // everything the child needs is made before fork: after it only exec-safe calls
    const std::string programPath = *program;
    const std::string configPath = process->configPath_;
    std::vector<char *> argv = {const_cast<char *>(programPath.c_str()), const_cast<char *>("-config"),
                                const_cast<char *>(configPath.c_str()), nullptr};
    // Recorded so the child can tell whether its parent died before the death signal was armed.
    const pid_t parent = getpid();

    std::promise<pid_t> forked;
    auto forkedPid = forked.get_future();
    auto *raw = process.get();
    // the child is tied to this thread's life (PR_SET_PDEATHSIG), so the thread
    // that forks it is the one that waits for it
    process->watcher_ = std::thread([raw, forked = std::move(forked), output, nullInput, argv, parent]() mutable {
        const pid_t pid = fork();
        if (pid == 0) {
            // The signal is armed first and getppid checked after: if the parent died in between,
            // the signal would never arrive, so the child leaves on its own.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(127);
            // dup2 gives the new descriptors no close-on-exec flag, so stdin, stdout and stderr
            // survive exec, while the pipe's own ends and every descriptor from 3 up are closed.
            dup2(nullInput, 0);
            dup2(output[1], 1);
            dup2(output[1], 2);
            close_range(3, ~0U, 0);
            execv(argv[0], argv.data());
            _exit(127);
        }
        // The parent must drop the write end, or the reads below would never see end of file once
        // v2ray exits.
        close(output[1]);
        if (nullInput >= 0)
            close(nullInput);
        raw->pid_ = pid;
        // Set only after pid_, so start sees a valid pid once the future is ready; a negative pid
        // means fork failed.
        forked.set_value(pid);
        if (pid < 0) {
            close(output[0]);
            raw->ended_ = true;
            return;
        }
        std::string pending;
        char buffer[4096];
        for (;;) {
            const ssize_t got = read(output[0], buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            pending.append(buffer, static_cast<size_t>(got));
            // Splits off complete lines only; a trailing partial line waits in pending for the
            // next read and is dropped if the stream ends first.
            for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                {
                    std::lock_guard lock(raw->mutex_);
                    raw->tail_.push_back(line);
                    if (raw->tail_.size() > kTailLines)
                        raw->tail_.pop_front();
                }
                if (raw->hooks_.line)
                    raw->hooks_.line(line);
                // Readiness is a line holding both "V2Ray" and " started"; the flag is set under
                // readyMutex_ so the waiting start cannot miss the notification.
                if (line.find(" started") != std::string::npos && line.find("V2Ray") != std::string::npos) {
                    std::lock_guard lock(raw->readyMutex_);
                    raw->sawStarted_ = true;
                    raw->readyChanged_.notify_all();
                }
            }
        }
        close(output[0]);
        int status = 0;
        // Reaps the child, retrying on EINTR; ended_ is set only after this, so anyone waiting on
        // ended_ knows the process is fully gone.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        bool report = false;
        {
            // decided under the lock the start waits with: an end before the start was confirmed
            // is the start's failure, which the start reports itself
            std::lock_guard lock(raw->readyMutex_);
            raw->ended_ = true;
            report = raw->confirmed_ && !raw->stopping_;
            raw->readyChanged_.notify_all();
        }
        // The exited hook runs on the watcher thread, outside both mutexes.
        if (report && raw->hooks_.exited)
            raw->hooks_.exited(raw->lastLines());
    });

    // Blocks until fork has returned in the watcher thread.
    const pid_t pid = forkedPid.get();
    if (pid < 0) {
        process->watcher_.join();
        std::filesystem::remove(process->configPath_);
        return std::unexpected(std::string("cannot start v2ray: ") + std::strerror(errno));
    }
    bool started = false;
    {
        std::unique_lock lock(process->readyMutex_);
        // Waits for the start line or the end, up to ten seconds; a start line from a process that
        // has already ended still counts as a failure.
        started = process->readyChanged_.wait_for(lock, kReadyLimit,
                                                  [&] { return process->sawStarted_ || process->ended_; }) &&
                  process->sawStarted_ && !process->ended_;
        // confirmed_ and stopping_ are set under the same lock the watcher uses to decide on
        // reporting, so an early end is reported either by start or by the hook, not by both.
        if (started)
            process->confirmed_ = true;
        else
            process->stopping_ = true; // a failed start is this call's answer, not an exit to report
    }
    if (!started) {
        const bool ended = process->ended_;
        process->stopChild(); // every line it wrote is in once it is gone
        const std::string lines = process->lastLines();
        return std::unexpected(std::string(ended ? "v2ray exited at start" : "v2ray did not start in time") +
                               (lines.empty() ? std::string() : ": " + lines));
    }
    return process;
}

// Joins the kept lines with newlines, oldest first; the result is empty when v2ray printed
// nothing.
std::string V2rayProcess::lastLines() const
{
    std::lock_guard lock(mutex_);
    std::string out;
    for (const auto &line : tail_)
        out += (out.empty() ? "" : "\n") + line;
    return out;
}

// The file is removed after the child is stopped; errors go into error, so a file that is already
// gone causes no failure.
V2rayProcess::~V2rayProcess()
{
    stopChild();
    std::error_code error;
    std::filesystem::remove(configPath_, error);
}

// Sends SIGTERM, polls ended_ every 5 ms for up to two seconds, then sends SIGKILL. When there is
// no live child, because fork failed or the child already ended, it only collects the watcher
// thread.
void V2rayProcess::stopChild()
{
    stopping_ = true;
    const pid_t pid = pid_;
    if (pid > 0 && !ended_) {
        kill(pid, SIGTERM);
        const auto until = std::chrono::steady_clock::now() + kStopLimit;
        while (!ended_ && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(5ms);
        if (!ended_)
            kill(pid, SIGKILL);
    }
    if (watcher_.joinable()) {
        // Joining its own thread would throw, so a call made on the watcher thread itself, such as
        // one from an exited hook, detaches it instead.
        if (watcher_.get_id() == std::this_thread::get_id())
            watcher_.detach();
        else
            watcher_.join();
    }
}

} // namespace wendrake::devcore
