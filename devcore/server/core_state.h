#pragma once

#include "server/config_parse.h"
#include "server/data_plane.h"
#include "server/faults.h"

#include "qcommon.pb.h"
#include "qcore.pb.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

namespace wendrake::devcore {

// What the stand-in core knows and does: options, the run state machine
// (stopped, starting, started, stopping), outbound groups built from the
// started configuration, delay and speed tests, statistics and its own log.
// A started configuration's traffic goes through its data plane (v2ray and
// the mixed inbound); `folder` holds v2ray's configuration while it runs.
class CoreState {
public:
    CoreState(Faults faults, bool debug, std::string folder = {});
    ~CoreState();
    CoreState(const CoreState &) = delete;
    CoreState &operator=(const CoreState &) = delete;

    // Ends every stream and start in progress; calls that follow still answer.
    void shutdown();

    qcore::CoreInfoResponse changeSettings(const std::string &json);
    qcore::CoreInfoResponse start(const qcore::StartRequest &request);
    qcore::CoreInfoResponse stop();
    qcore::CoreInfoResponse hotReload(const qcore::StartRequest &request);
    qcommon::Response selectOutbound(const std::string &groupTag, const std::string &outboundTag);
    // Delays reach the group streams as they come, at most one write every 100 ms.
    qcommon::Response urlTest(const qcore::UrlTestRequest &request);
    // A speed test through an outbound's carrier, or of a group's members one after another (a
    // member that fails shows -1).
    qcommon::Response speedTest(const qcore::SpeedTestRequest &request, bool download);
    qcommon::Response clearSpeedTests();
    // Accepted for an outbound that offers a deep search (see deepSearchAble_), refused otherwise.
    qcommon::Response startDeepSearch(const std::string &tag);
    qcore::SystemInfo systemInfo();
    qcore::ParseResponse parse(const qcore::ParseRequest &request);
    void log(qcore::LogLevel level, qcore::LogType type, const std::string &message);

    // Stream followers: they write until `alive` turns false, a write fails
    // or the state shuts down.
    using Alive = std::function<bool()>;
    void followStates(const Alive &alive, const std::function<bool(const qcore::CoreInfoResponse &)> &write);
    void followGroups(bool mainOnly, const Alive &alive,
                      const std::function<bool(const qcore::OutboundGroupList &)> &write);
    void followLogs(qcore::LogLevel level, const Alive &alive,
                    const std::function<bool(const qcore::LogMessage &)> &write);
    void followSystemInfo(const Alive &alive, const std::function<bool(const qcore::SystemInfo &)> &write);

    const std::string &optionsJson() const { return options_; }
    const Faults &faults() const { return faults_; }
    qcore::CoreInfoResponse current() const;

private:
    // An outbound to test: its carrier's port, or why it has none.
    struct Target {
        std::string tag;
        uint16_t port = 0;
        std::string refusal;
    };
    // The keep-top options in force: which proxies stay awake.
    struct KeepTop {
        int keep = -1;
        std::vector<std::string> countries, pinned, tags;
    };
    template <class Map>
    struct PlaceCache {
        const typename Map::mapped_type *found = nullptr;
        size_t missedAtSize = size_t(-1);
    };
    struct Delay {
        int32_t milliseconds = 0; // 65000 for a failed test
        int64_t testedAt = 0;
        std::string error;
    };
    struct Speeds {
        int64_t upload = 0, download = 0; // bytes per second
        bool uploadTesting = false, downloadTesting = false;
    };
    // What the options say about running: the mixed inbound and the test address.
    struct RunOptions {
        MixedSettings mixed;
        std::string testUrl;
        std::string ipinfoUrl;
        bool tun = false;
    };
    RunOptions runOptionsLocked() const;
    void bringUp(uint64_t generation, bool reload);
    void planeEnded(uint64_t id, const std::string &lastLines);
    Route routeNow();
    int64_t trafficLocked() const;
    std::string leafLocked(const std::string &tag) const;
    std::string refusalLocked(const std::string &tag) const;
    void lookUpIpInfo(const std::vector<std::pair<std::string, uint16_t>> &members, const std::string &url);
    void ipInfoFromFixture(const std::vector<std::pair<std::string, uint16_t>> &members, const std::string &path);

    qcore::CoreInfoResponse setStateLocked(qcore::CoreStates state, qcore::MessageType type = qcore::EMPTY,
                                           const std::string &message = {});
    void logLocked(qcore::LogLevel level, qcore::LogType type, const std::string &message);
    std::expected<std::vector<Outbound>, qcore::CoreInfoResponse> loadLocked(const qcore::StartRequest &request,
                                                                             qcore::MessageType failure);
    void adoptLocked(std::vector<Outbound> outbounds, const std::string &name);
    void groupsLocked(bool mainOnly, qcore::OutboundGroupList &list) const;
    // Built in place, on the list's arena: a list can hold tens of thousands.
    void infoLocked(const Outbound &outbound, const std::string &groupSelected, qcore::OutboundInfo &info) const;
    // An outbound's entry in a map by tag, remembered by its place (see `PlaceCache`).
    template <class Map>
    const typename Map::mapped_type *atPlaceLocked(const Map &map, std::vector<PlaceCache<Map>> &cache,
                                                   const Outbound &outbound) const;
    void pickFastestLocked();
    const Outbound *findLocked(const std::string &tag) const;
    // The outbounds and their tag index go together.
    void dropOutboundsLocked();
    std::expected<int64_t, std::string> measureSpeed(const Target &target, bool download, int64_t size);
    std::vector<Target> targetsLocked(const std::vector<std::string> &tags) const;
    std::vector<std::string> inUseLocked() const;
    // Tests through the carriers on a bounded number of threads; false when a stop came in between.
    bool testOutbounds(const std::vector<Target> &targets, uint64_t generation);
    void publishLocked(bool force);
    // DEVCORE_DELAY_STREAM's rounds, until the start `generation` ends.
    void streamDelays(uint64_t generation, DelayStream stream);
    KeepTop keepTopLocked() const;
    void applyKeepTopLocked();
    // Tests every proxy, then lets only the chosen ones stay awake.
    void startPickingLocked();
    void addGroupLocked(qcore::OutboundGroupList &list, const Outbound &group, bool pickFirst) const;
    // The inbounds that the options sent last describe, with their accounts.
    nlohmann::ordered_json inboundsLocked() const;
    bool waitLocked(std::unique_lock<std::mutex> &lock, const Alive &alive, const std::function<bool()> &ready);

    const Faults faults_;
    const bool debug_;
    // DEVCORE_OPTIONS_LOG: every accepted options document is appended there as one line, so that
    // tests can see what the client sent.
    const std::string optionsLog_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool shutdown_ = false;
    std::string options_;
    qcore::CoreInfoResponse current_;
    uint64_t stateSeq_ = 0;
    std::deque<std::pair<uint64_t, qcore::CoreInfoResponse>> states_;
    uint64_t logSeq_ = 0;
    std::deque<std::pair<uint64_t, qcore::LogMessage>> logs_;
    uint64_t groupsVersion_ = 0;
    uint64_t startGeneration_ = 0;
    int notStoppedLeft_ = 0;
    std::vector<Outbound> outbounds_;
    std::unordered_map<std::string, size_t> index_;
    // By place, each outbound's members' places (npos for a tag not defined)
    std::vector<std::vector<size_t>> memberPlaces_;
    std::set<std::string> resting_;
    bool picking_ = false;
    std::chrono::steady_clock::time_point lastPublish_{};
    std::map<std::string, std::string> selected_;
    // looked up for every outbound of each list sent, as are the exit addresses
    std::unordered_map<std::string, Delay> delays_;
    std::string configName_;
    // DEVCORE_DEEP_SEARCH_FILE: a JSON list of tags that can search on without a limit; they offer
    // it once their delay test failed. Read at each start.
    std::set<std::string> deepSearchAble_;
    std::set<std::string> deepSearching_;
    const std::string folder_;
    Carriage carriage_;
    std::unique_ptr<DataPlane> plane_;
    uint64_t planeIds_ = 0;
    uint64_t planeId_ = 0; // the plane that runs, for the exit of an older one
    std::map<std::string, Speeds> speeds_;
    std::unordered_map<std::string, qcore::IpInfo> ipinfo_;
    // Every list looks up each outbound's delay and address; by tag in maps of tens of thousands
    // that is a few cache misses each. Nothing is erased from these maps, so a found entry stays
    // where it is, and a miss holds while the map keeps its size.
    mutable std::vector<PlaceCache<decltype(delays_)>> delayAt_;
    mutable std::vector<PlaceCache<decltype(ipinfo_)>> ipinfoAt_;
    // the last statistics sample, for the rates
    mutable int64_t sampledUp_ = 0, sampledDown_ = 0;
    mutable std::chrono::steady_clock::time_point sampledAt_{};
    std::vector<std::thread> workers_;
};

} // namespace wendrake::devcore
