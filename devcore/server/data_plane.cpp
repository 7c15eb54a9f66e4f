/*
 * Decides which outbounds v2ray carries and brings up the data plane that carries them.
 * Carriage::of sorts ungrouped outbounds into carried v2ray outbounds or refusals with reasons, up
 * to a fixed cap. DataPlane::start opens the mixed inbound, gives each carried tag a fresh
 * loopback port, and launches v2ray with a configuration built from those ports, retrying when a
 * port is taken. Afterwards `member` hands out a tag's port and traffic counter, and `serves`
 * tells a reload whether the running plane can stay.
 */
#include "server/data_plane.h"

#include "server/proxy_client.h"
#include "server/v2ray_config.h"

namespace wendrake::devcore {
namespace {

// one loopback port each inside v2ray; the rest of a huge list is not carried
constexpr size_t kMaxCarried = 512;
// Starts of v2ray whose port was taken meanwhile before the start fails.
constexpr int kPortAttempts = 3;

} // namespace

Carriage Carriage::of(const std::vector<Outbound> &outbounds)
{
    Carriage out;
    for (const auto &outbound : outbounds) {
        if (outbound.grouped())
            continue;
        // Only carried outbounds count toward the cap, so tags refused by conversion do not use it
        // up; past it, tags are refused with a reason rather than dropped.
        if (out.carried.size() >= kMaxCarried) {
            out.refused[outbound.tag] = "not carried: the bundled core carries at most " +
                                        std::to_string(kMaxCarried) + " outbounds at once";
            continue;
        }
        // A conversion failure's message becomes the tag's refusal reason.
        auto carried = v2rayOutbound(outbound.entry);
        if (carried)
            out.carried[outbound.tag] = std::move(*carried);
        else
            out.refused[outbound.tag] = carried.error();
    }
    return out;
}

std::expected<std::unique_ptr<DataPlane>, std::string>
DataPlane::start(const std::string &folder, const Carriage &carriage, const MixedSettings &mixed, Hooks hooks)
{
    std::unique_ptr<DataPlane> plane(new DataPlane);
    plane->carried_ = carriage.carried;
    plane->mixed_ = mixed;
    auto inbound = MixedInbound::start(mixed, hooks.route, hooks.log);
    if (!inbound)
        return std::unexpected(inbound.error());
    // A free port can be taken by another program before v2ray binds it: then start again on
    // other ports.
    for (int attempt = 1; !carriage.carried.empty(); ++attempt) {
        // Ports and members are rebuilt on every attempt, so a retry never reuses a port from a
        // failed start.
        std::map<std::string, uint16_t> ports;
        plane->members_.clear();
        for (const auto &[tag, outbound] : carriage.carried) {
            // Running out of free ports ends the start at once, without another attempt.
            auto port = freeLoopbackPort();
            if (!port)
                return std::unexpected(port.error());
            ports[tag] = *port;
            plane->members_[tag] = Member{*port, std::make_shared<Traffic>()};
        }
        auto v2ray = V2rayProcess::start(folder, v2rayConfig(carriage.carried, ports).dump(2),
                                         {[log = hooks.log](const std::string &line) { log("v2ray: " + line); },
                                          hooks.v2rayExited});
        if (v2ray) {
            plane->v2ray_ = std::move(*v2ray);
            break;
        }
        // Only an "address already in use" failure is retried, for at most kPortAttempts starts in
        // all (3). Any other error, or the third clash, fails the whole start.
        if (attempt == kPortAttempts || v2ray.error().find("address already in use") == std::string::npos)
            return std::unexpected(v2ray.error());
        hooks.log("v2ray: a port was taken meanwhile, starting again on others");
    }
    // With no carried outbounds the loop never runs, so the plane holds only the mixed inbound and
    // v2ray_ stays empty.
    plane->inbound_ = std::move(*inbound);
    return plane;
}

DataPlane::~DataPlane()
{
    inbound_.reset();
    v2ray_.reset();
}

bool DataPlane::serves(const Carriage &carriage, const MixedSettings &mixed) const
{
    // The carried map is compared as whole JSON values, so any change to a single outbound's
    // settings means a new plane.
    return carriage.carried == carried_ && mixed.host == mixed_.host && mixed.port == mixed_.port &&
           mixed.user == mixed_.user && mixed.password == mixed_.password;
}

std::optional<DataPlane::Member> DataPlane::member(const std::string &tag) const
{
    const auto found = members_.find(tag);
    // Grouped, refused or unknown tags have no member.
    if (found == members_.end())
        return std::nullopt;
    return found->second;
}

} // namespace wendrake::devcore
