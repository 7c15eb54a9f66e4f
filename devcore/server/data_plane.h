#pragma once

#include "server/config_parse.h"
#include "server/mixed_inbound.h"
#include "server/v2ray_process.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace wendrake::devcore {

// Which outbounds of a configuration v2ray carries and why the others are not.
struct Carriage {
    std::map<std::string, nlohmann::json> carried; // tag to v2ray outbound
    std::map<std::string, std::string> refused;    // tag to reason
    static Carriage of(const std::vector<Outbound> &outbounds);
};

// What carries a started configuration's traffic: v2ray as a child process
// with one loopback SOCKS inbound per carried outbound, and the mixed inbound
// in front, which routes each new connection to the member `route` names.
class DataPlane {
public:
    struct Member {
        uint16_t port = 0;
        std::shared_ptr<Traffic> traffic;
    };
    struct Hooks {
        std::function<Route()> route;
        std::function<void(const std::string &)> log;
        std::function<void(const std::string &lastLines)> v2rayExited;
    };

    // The mixed inbound first: a taken port fails at once, before v2ray starts.
    static std::expected<std::unique_ptr<DataPlane>, std::string>
    start(const std::string &folder, const Carriage &carriage, const MixedSettings &mixed, Hooks hooks);
    ~DataPlane(); // the mixed inbound closes before v2ray stops

    std::optional<Member> member(const std::string &tag) const;
    // Whether it already carries exactly this, so a reload can keep it.
    bool serves(const Carriage &carriage, const MixedSettings &mixed) const;
    uint16_t mixedPort() const { return inbound_->port(); }
    int connections() const { return inbound_->connections(); }

private:
    DataPlane() = default;

    std::map<std::string, nlohmann::json> carried_;
    MixedSettings mixed_;
    std::map<std::string, Member> members_;
    std::unique_ptr<V2rayProcess> v2ray_;
    std::unique_ptr<MixedInbound> inbound_;
};

} // namespace wendrake::devcore
