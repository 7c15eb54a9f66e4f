#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace wendrake::devcore {

// The v2ray program on PATH, or a message saying it is missing.
std::expected<std::string, std::string> findV2ray();

// v2ray as a child process: its configuration written owner-only into a
// folder, removed when the child is stopped. The child dies with the thread
// that watches it, so it cannot outlive the core.
class V2rayProcess {
public:
    struct Hooks {
        std::function<void(const std::string &line)> line; // each line it writes
        // it ended without being stopped; its last lines of output
        std::function<void(const std::string &lastLines)> exited;
    };

    // Started once v2ray says so, which it does after its inbounds listen.
    static std::expected<std::unique_ptr<V2rayProcess>, std::string> start(const std::string &folder,
                                                                           const std::string &configText, Hooks hooks);
    ~V2rayProcess(); // stops the child and removes the configuration

    const std::string &configPath() const { return configPath_; }
    pid_t pid() const { return pid_; }
    std::string lastLines() const;

private:
    V2rayProcess() = default;
    void stopChild();

    std::string configPath_;
    Hooks hooks_;
    std::atomic<pid_t> pid_{0};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> ended_{false};
    mutable std::mutex mutex_;
    std::deque<std::string> tail_;
    std::mutex readyMutex_;
    std::condition_variable readyChanged_;
    bool sawStarted_ = false;
    bool confirmed_ = false; // the start returned it as running
    std::thread watcher_;
};

} // namespace wendrake::devcore
