#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace wendrake::devcore {

// Bytes carried for one outbound.
struct Traffic {
    std::atomic<int64_t> up{0};
    std::atomic<int64_t> down{0};
};

// Where a new connection goes: the SOCKS5 inbound inside v2ray that leads to
// the chosen outbound, or, with port 0, why it is refused.
struct Route {
    uint16_t port = 0;
    std::string member;
    std::string refusal;
    std::shared_ptr<Traffic> traffic;
};

struct MixedSettings {
    std::string host = "127.0.0.1"; // "0.0.0.0" to share with the LAN
    uint16_t port = 12334;          // 0: any free port
    // both empty: no authentication
    std::string user;
    std::string password;
};

// The one local inbound: SOCKS5 and HTTP (CONNECT and plain requests) on one
// port. Each connection is routed when it arrives, so a new selection holds
// for the next connection at once.
class MixedInbound {
public:
    using Router = std::function<Route()>;
    using Log = std::function<void(const std::string &)>;

    static std::expected<std::unique_ptr<MixedInbound>, std::string> start(const MixedSettings &settings,
                                                                           Router router, Log log);
    ~MixedInbound(); // closes the port and every connection still open

    uint16_t port() const { return port_; }
    int connections() const { return active_; }

private:
    MixedInbound() = default;
    class Tracked;
    void accept();
    void serve(int client);

    MixedSettings settings_;
    Router router_;
    Log log_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::atomic<int> active_{0};
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable idle_;
    std::set<int> open_; // sockets of live connections, shut down at the end
    std::thread acceptor_;
};

} // namespace wendrake::devcore
