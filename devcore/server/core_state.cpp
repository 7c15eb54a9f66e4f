/*
 * Holds the whole qcore state behind one mutex: the lifecycle state, the running profile's
 * outbounds, group selections, measured delays, speeds, exit addresses, options and logs. start,
 * hotReload and stop move the lifecycle through STARTING, STARTED, HOT_RELOADING, STOPPING and
 * STOPPED. Each of them, and a data plane that exits, raises startGeneration_, and every worker
 * compares that number after waiting so work left from an older run ends quietly. Outbounds from
 * parseProfile and outboundsOf are indexed in adoptLocked and carried by a DataPlane built in
 * bringUp, which asks routeNow where each new connection goes. Changes bump stateSeq_, logSeq_ or
 * groupsVersion_ and notify changed_, which the follow methods wait on to stream states, logs,
 * groups and system info to readers.
 */
#include "server/core_state.h"
#include "server/options_check.h"

#include "server/proxy_client.h"

#include <google/protobuf/arena.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <unistd.h>

namespace wendrake::devcore {
namespace {

using namespace std::chrono_literals;

// Both the state history and the log history keep at most this many entries, dropping the oldest
// first.
constexpr size_t kHistory = 200;
constexpr auto kUrlTestLimit = 5s;
constexpr auto kStartDelay = 100ms;
// Delay recorded for a failed URL test. validDelay accepts 1 through 64999, so this value and 0
// (never tested) both count as no usable delay.
constexpr int32_t kFailedDelay = 65000;
// Default thread cap for forEachParallel, used by the exit-address lookup; URL tests pass
// kProbeThreads instead.
constexpr size_t kParallelTests = 32;
// URL tests stream their delays from at most this many threads.
constexpr size_t kProbeThreads = 16;
// Least time between two unforced publishes: publishLocked(false) inside this window does nothing,
// so a burst of URL-test results wakes group readers at most ten times a second.
constexpr auto kPublishEvery = 100ms;
constexpr auto kSpeedTestLimit = 20s;
const char *const kDefaultTestUrl = "http://cp.cloudflare.com/";
// User name of the mixed and LAN inbounds whenever they are guarded by the LAN sharing password.
const char *const kLanUser = "quorvel";

// Runs `work(i)` for i in [0, count) on at most `most` threads.
void forEachParallel(size_t count, const std::function<void(size_t)> &work, size_t most = kParallelTests)
{
    // Each thread takes the next index from this shared counter until it passes count, so every
    // index is handed out once and faster threads take more of them; with count 0 no thread is
    // made.
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (size_t t = 0; t < std::min(count, most); ++t)
        threads.emplace_back([&] {
            for (size_t i = next++; i < count; i = next++)
                work(i);
        });
    // Joining before returning keeps next, count and work, which the lambdas capture by reference,
    // alive for as long as any thread uses them.
    for (auto &thread : threads)
        thread.join();
}

// The speed-test addresses; tests point them at loopback servers.
std::string speedTestUrl(bool download, int64_t size)
{
    const char *given = std::getenv(download ? "DEVCORE_DOWNLOAD_TEST_URL" : "DEVCORE_UPLOAD_TEST_URL");
    if (given && *given)
        return std::string(given) + (download ? (std::string(given).find('?') == std::string::npos ? "?" : "&") +
                                                    std::string("bytes=") + std::to_string(size)
                                              : std::string());
    return download ? "http://speed.cloudflare.com/__down?bytes=" + std::to_string(size)
                    : std::string("http://speed.cloudflare.com/__up");
}

bool validDelay(int32_t delay)
{
    return delay >= 1 && delay < kFailedDelay;
}

// The two letters of the first flag (two regional indicators) in a tag.
std::string countryOfTag(const std::string &tag)
{
    // Gives the indicator's offset from A (0 for A, 25 for Z) when the four bytes at i encode a
    // regional indicator, else -1; a last byte of 0xA9 gives 3, the letter D.
    const auto indicator = [&](size_t i) -> int {
        // U+1F1E6..U+1F1FF is F0 9F 87 A6..BF in UTF-8
        if (i + 3 < tag.size() && static_cast<unsigned char>(tag[i]) == 0xF0 &&
            static_cast<unsigned char>(tag[i + 1]) == 0x9F && static_cast<unsigned char>(tag[i + 2]) == 0x87) {
            const auto last = static_cast<unsigned char>(tag[i + 3]);
            if (last >= 0xA6 && last <= 0xBF)
                return last - 0xA6;
        }
        return -1;
    };
    // A flag is two indicators back to back, eight bytes in all, so the scan stops eight bytes
    // before the end and a lone indicator is passed over. Last bytes 0xA9 then 0xAA yield "DE"; a
    // tag without a flag gives an empty string, which matches no country filter.
    for (size_t i = 0; i + 8 <= tag.size(); ++i) {
        const int first = indicator(i);
        const int second = first >= 0 ? indicator(i + 4) : -1;
        if (second >= 0)
            return {char('A' + first), char('A' + second)};
    }
    return {};
}

// Collects the string items of an array option; a missing key, a non-array value or non-string
// items give nothing rather than an error.
std::vector<std::string> texts(const nlohmann::json &options, const char *key)
{
    std::vector<std::string> out;
    const auto found = options.find(key);
    if (found != options.end() && found->is_array())
        for (const auto &item : *found)
            if (item.is_string())
                out.push_back(item.get<std::string>());
    return out;
}

int64_t nowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Keeps the part of a tag before the first section sign and trims trailing whitespace: "Berlin 1 §
// extra" shows as "Berlin 1", and a tag without the sign is kept whole apart from trailing spaces.
std::string displayName(const std::string &tag)
{
    std::string name = tag.substr(0, tag.find("§"));
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back())))
        name.pop_back();
    return name;
}

// Reads in binary mode so the text comes back byte for byte; only a file that cannot be opened is
// reported as an error.
std::expected<std::string, std::string> readText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::unexpected("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// a reader never sees half a file
bool writeText(const std::string &path, const std::string &text)
{
    // The text goes to a sibling file first and is then renamed over the target, so the target
    // holds either the old text or the complete new one. The inner scope closes the stream before
    // the rename.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!(out << text) || !out.flush())
            return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    return !error;
}

qcommon::Response response(qcommon::ResponseCode code, const std::string &message = {})
{
    qcommon::Response out;
    out.set_code(code);
    out.set_message(message);
    return out;
}

// Builds an answer only; it does not touch current_, since only setStateLocked records a state.
qcore::CoreInfoResponse reply(qcore::CoreStates state, qcore::MessageType type, const std::string &message = {})
{
    qcore::CoreInfoResponse out;
    out.set_corestate(state);
    out.set_messagetype(type);
    out.set_message(message);
    return out;
}

} // namespace

// An empty folder falls back to the system temporary directory. notStoppedLeft_ starts at the
// count from the faults settings and is spent one per start call.
CoreState::CoreState(Faults faults, bool debug, std::string folder)
    : faults_(faults), debug_(debug),
      optionsLog_(std::getenv("DEVCORE_OPTIONS_LOG") ? std::getenv("DEVCORE_OPTIONS_LOG") : ""),
      notStoppedLeft_(faults.notStoppedStarts),
      folder_(folder.empty() ? std::filesystem::temp_directory_path().string() : std::move(folder))
{
    // The initial state enters the history as sequence 1, so followStates always has an item to
    // send.
    states_.emplace_back(++stateSeq_, current_);
}

CoreState::~CoreState()
{
    shutdown();
}

// Workers are taken out under the lock but joined outside it, because each of them takes mutex_
// itself; shutdown_ together with notify_all ends the waits in them, in a hanging start and in the
// follow methods.
void CoreState::shutdown()
{
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        shutdown_ = true;
        workers.swap(workers_);
    }
    changed_.notify_all();
    for (auto &worker : workers)
        worker.join();
    // The data plane goes last and is destroyed without the lock, since its threads call back into
    // routeNow and log, which both lock mutex_.
    std::unique_ptr<DataPlane> plane;
    {
        std::lock_guard lock(mutex_);
        plane.swap(plane_);
    }
    plane.reset();
}

// Callers hold mutex_. Every change gets a new sequence number so followers can tell it from an
// identical earlier state; the history keeps the last 200, and the new state is also the call's
// answer.
qcore::CoreInfoResponse CoreState::setStateLocked(qcore::CoreStates state, qcore::MessageType type,
                                                  const std::string &message)
{
    current_ = reply(state, type, message);
    states_.emplace_back(++stateSeq_, current_);
    if (states_.size() > kHistory)
        states_.pop_front();
    changed_.notify_all();
    return current_;
}

void CoreState::log(qcore::LogLevel level, qcore::LogType type, const std::string &message)
{
    std::lock_guard lock(mutex_);
    logLocked(level, type, message);
}

// Callers hold mutex_. The wall clock is split into whole seconds and the rest in nanoseconds, so
// 12.345 s since the epoch gives 12 seconds and 345000000 nanos. With debug_ set each message is
// also echoed to standard error.
void CoreState::logLocked(qcore::LogLevel level, qcore::LogType type, const std::string &message)
{
    qcore::LogMessage line;
    line.set_level(level);
    line.set_type(type);
    line.set_message(message);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    line.mutable_time()->set_seconds(std::chrono::duration_cast<std::chrono::seconds>(now).count());
    line.mutable_time()->set_nanos(static_cast<int32_t>((now % 1s) / 1ns));
    logs_.emplace_back(++logSeq_, std::move(line));
    if (logs_.size() > kHistory)
        logs_.pop_front();
    if (debug_)
        std::fprintf(stderr, "devcore: %s\n", message.c_str());
    changed_.notify_all();
}

// Options are checked before anything is stored; a rejected document leaves options_ and the core
// state as they were and answers ERROR_PARSING_CONFIG with the current state.
qcore::CoreInfoResponse CoreState::changeSettings(const std::string &json)
{
    std::lock_guard lock(mutex_);
    const auto parsed = nlohmann::json::parse(json, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        logLocked(qcore::ERROR, qcore::CONFIG, "rejected options: not a JSON object");
        return reply(current_.corestate(), qcore::ERROR_PARSING_CONFIG, "the options are not a JSON object");
    }
    if (const auto bad = checkOptions(parsed)) {
        logLocked(qcore::ERROR, qcore::CONFIG, "rejected options: [" + bad->key + "] " + bad->message);
        return reply(current_.corestate(), qcore::ERROR_PARSING_CONFIG,
                     "invalid options: [" + bad->key + "] " + bad->message);
    }
    // The raw text is kept and runOptionsLocked, keepTopLocked and inboundsLocked parse it again
    // on every call, so a change takes effect at their next use. When DEVCORE_OPTIONS_LOG names a
    // file, each accepted document is appended there as one JSON line.
    options_ = json;
    if (!optionsLog_.empty())
        std::ofstream(optionsLog_, std::ios::app | std::ios::binary) << parsed.dump() << '\n' << std::flush;
    // Counts only: the document holds the LAN password.
    const OptionsSummary summary = summarizeOptions(parsed);
    logLocked(qcore::INFO, qcore::CONFIG,
              "options changed [" + std::to_string(summary.keys) + " keys, " + std::to_string(summary.rules) +
                  " rules]");
    // New keep-top settings take effect at once, and the forced publish tells group readers right
    // away.
    applyKeepTopLocked();
    publishLocked(true);
    return reply(current_.corestate(), qcore::EMPTY);
}

// Inline content wins over the path, which is read only when content is empty; neither gives
// EMPTY_CONFIGURATION. With failure EMPTY, read and parse errors keep their own codes; any other
// code, such as the HOT_RELOAD_FAILED that hotReload passes, is used for both. Replies carry the
// unchanged current state, so nothing here records a state.
std::expected<std::vector<Outbound>, qcore::CoreInfoResponse> CoreState::loadLocked(const qcore::StartRequest &request,
                                                                                    qcore::MessageType failure)
{
    std::string text = request.configcontent();
    if (text.empty()) {
        if (request.configpath().empty())
            return std::unexpected(reply(current_.corestate(), qcore::EMPTY_CONFIGURATION, "no configuration given"));
        auto read = readText(request.configpath());
        if (!read)
            return std::unexpected(reply(
                current_.corestate(), failure == qcore::EMPTY ? qcore::ERROR_READING_CONFIG : failure, read.error()));
        text = std::move(*read);
    }
    const auto config = parseProfile(text);
    if (!config)
        return std::unexpected(reply(current_.corestate(),
                                     failure == qcore::EMPTY ? qcore::ERROR_PARSING_CONFIG : failure, config.error()));
    return outboundsOf(*config);
}

void CoreState::adoptLocked(std::vector<Outbound> outbounds, const std::string &name)
{
    // When the profile has no groups at all, a selector "select" and an automatic "lowest" group
    // over every listed proxy are put in front. Both inserts go to the beginning, so select ends
    // up first and lowest second, and select names lowest before the proxies. A profile without
    // listed proxies gets no groups.
    if (std::none_of(outbounds.begin(), outbounds.end(), [](const Outbound &o) { return o.grouped(); })) {
        // a plain list of proxies gets the usual pair of groups
        Outbound automatic{"lowest", "urltest", {}, 0, {}, {}, {}};
        Outbound select{"select", "selector", {}, 0, {"lowest"}, {}, {}};
        for (const auto &o : outbounds) {
            if (!o.listed())
                continue;
            automatic.members.push_back(o.tag);
            select.members.push_back(o.tag);
        }
        if (!automatic.members.empty()) {
            outbounds.insert(outbounds.begin(), automatic);
            outbounds.insert(outbounds.begin(), select);
        }
    }
    // Deep-search offers come only from the tag list in DEVCORE_DEEP_SEARCH_FILE, read again on
    // each adoption; without that file no outbound offers deep search.
    carriage_ = Carriage::of(outbounds);
    deepSearchAble_.clear();
    deepSearching_.clear();
    if (const char *fixture = std::getenv("DEVCORE_DEEP_SEARCH_FILE"); fixture && *fixture) {
        std::ifstream in(fixture);
        const auto able = nlohmann::json::parse(in, nullptr, false);
        if (able.is_array())
            for (const auto &tag : able)
                if (tag.is_string())
                    deepSearchAble_.insert(tag.get<std::string>());
    }
    // A group keeps its earlier selection while that tag is still one of its members. Otherwise an
    // automatic group takes its first member the carriage does not refuse, or nothing when all are
    // refused, and other groups take their first member; pickFastestLocked below may still move
    // automatic groups to a faster measured member.
    std::map<std::string, std::string> selected;
    for (const auto &o : outbounds) {
        if (!o.grouped() || o.members.empty())
            continue;
        const auto kept = selected_.find(o.tag);
        const bool keep =
            kept != selected_.end() && std::find(o.members.begin(), o.members.end(), kept->second) != o.members.end();
        std::string first = o.members.front();
        if (o.type == "urltest") {
            // an automatic group starts on a member that can carry traffic, never on one that cannot
            const auto usable = std::find_if(o.members.begin(), o.members.end(),
                                             [&](const std::string &m) { return !carriage_.refused.contains(m); });
            first = usable == o.members.end() ? std::string() : *usable;
        }
        selected[o.tag] = keep ? kept->second : first;
    }
    outbounds_ = std::move(outbounds);
    index_.clear();
    for (size_t i = 0; i < outbounds_.size(); ++i)
        index_.emplace(outbounds_[i].tag, i); // the first of a repeated tag counts
    // memberPlaces_ holds, for each outbound and each of its members, the member's index in
    // outbounds_ or npos for a tag that names no outbound; addGroupLocked reads it by the same
    // positions.
    memberPlaces_.assign(outbounds_.size(), {});
    for (size_t i = 0; i < outbounds_.size(); ++i)
        for (const auto &member : outbounds_[i].members) {
            const auto found = index_.find(member);
            memberPlaces_[i].push_back(found == index_.end() ? std::string::npos : found->second);
        }
    // Both caches are resized to the new list with empty slots, so atPlaceLocked can index them by
    // an outbound's position and never sees a pointer from the previous list.
    delayAt_.assign(outbounds_.size(), {});
    ipinfoAt_.assign(outbounds_.size(), {});
    selected_ = std::move(selected);
    configName_ = name;
    // picking_ is cleared so applyKeepTopLocked acts now rather than waiting for a pick that
    // belonged to the previous list.
    picking_ = false;
    pickFastestLocked();
    applyKeepTopLocked();
    ++groupsVersion_;
    changed_.notify_all();
}

// Only a STOPPED core starts. The answers come in this order: a hanging start from the faults
// settings, the countdown of forced not-stopped answers, a core still STOPPING, any other running
// state, then load errors and a TUN request, each of which records STOPPED with its message. After
// that the outbounds are adopted and the bring-up runs on a worker.
qcore::CoreInfoResponse CoreState::start(const qcore::StartRequest &request)
{
    std::unique_lock lock(mutex_);
    if (faults_.startHangs) {
        logLocked(qcore::WARNING, qcore::CORE, "start hangs (fault switch)");
        // Waiting releases the lock, so the rest of the core keeps working while this call blocks
        // until shutdown.
        changed_.wait(lock, [this] { return shutdown_; });
        return reply(current_.corestate(), qcore::UNEXPECTED_ERROR, "the core shut down");
    }
    if (notStoppedLeft_ > 0) {
        --notStoppedLeft_;
        return reply(qcore::STOPPING, qcore::INSTANCE_NOT_STOPPED, "the previous instance is still stopping");
    }
    if (current_.corestate() == qcore::STOPPING)
        return reply(current_.corestate(), qcore::INSTANCE_NOT_STOPPED, "the previous instance is still stopping");
    if (current_.corestate() != qcore::STOPPED)
        return reply(current_.corestate(), qcore::ALREADY_STARTED);
    auto outbounds = loadLocked(request, qcore::EMPTY);
    if (!outbounds) {
        logLocked(qcore::ERROR, qcore::CONFIG, "cannot start: " + outbounds.error().message());
        return setStateLocked(qcore::STOPPED, outbounds.error().messagetype(), outbounds.error().message());
    }
    // Checked after the profile loads, so a broken profile is reported ahead of the TUN refusal
    // and both record STOPPED.
    if (runOptionsLocked().tun) {
        const std::string why = "TUN mode needs the full core: the bundled core on Linux carries the proxy and "
                                "system-proxy modes only";
        logLocked(qcore::ERROR, qcore::CORE, "cannot start: " + why);
        return setStateLocked(qcore::STOPPED, qcore::START_SERVICE, why);
    }
    logLocked(qcore::INFO, qcore::CORE, "starting [" + request.configname() + "]");
    adoptLocked(std::move(*outbounds), request.configname());
    // This number ties the worker to this start; a stop, a newer start, a hot reload or an exiting
    // plane raises startGeneration_, and the worker then returns without effect.
    const auto generation = ++startGeneration_;
    if (faults_.stopsUnstarted) {
        // With stopsUnstarted the answer says STOPPED while current_ is never moved to STARTING;
        // after kStartDelay the worker drops the adopted outbounds and records STOPPED with a
        // START_SERVICE message.
        workers_.emplace_back([this, generation] {
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, kStartDelay, [&] { return shutdown_ || startGeneration_ != generation; });
            if (shutdown_ || startGeneration_ != generation)
                return;
            dropOutboundsLocked();
            ++groupsVersion_;
            logLocked(qcore::ERROR, qcore::CORE, "gave up before starting (fault switch)");
            setStateLocked(qcore::STOPPED, qcore::START_SERVICE, "the core gave up before starting (fault switch)");
        });
        return reply(qcore::STOPPED, qcore::EMPTY);
    }
    // With outOfOrder, STARTED is recorded before the STARTING below, so followers see STARTED,
    // then STARTING, then whatever the worker records.
    if (faults_.outOfOrder)
        setStateLocked(qcore::STARTED);
    // slowCoreMs, when positive, replaces the usual 100 ms wait before bring-up.
    const auto delay =
        faults_.slowCoreMs > 0 ? std::chrono::milliseconds(faults_.slowCoreMs) : std::chrono::milliseconds(kStartDelay);
    workers_.emplace_back([this, generation, delay] {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, delay, [&] { return shutdown_ || startGeneration_ != generation; });
        // Checking the state as well means a start that was already moved on from, as by a stop
        // that left STOPPED, also ends here.
        if (shutdown_ || startGeneration_ != generation || current_.corestate() != qcore::STARTING)
            return;
        if (faults_.startFails) {
            logLocked(qcore::ERROR, qcore::CORE, "start failed (fault switch)");
            dropOutboundsLocked();
            ++groupsVersion_;
            setStateLocked(qcore::STOPPED, qcore::START_SERVICE, "the core failed to start (fault switch start-fails)");
            return;
        }
        if (faults_.startFailsQuietly) {
            dropOutboundsLocked();
            ++groupsVersion_;
            setStateLocked(qcore::STOPPED);
            return;
        }
        // bringUp takes the lock itself and releases it around the slow data-plane work, so the
        // worker hands over without holding it.
        lock.unlock();
        bringUp(generation, false);
    });
    return setStateLocked(qcore::STARTING);
}

qcore::CoreInfoResponse CoreState::current() const
{
    std::lock_guard lock(mutex_);
    return current_;
}

// Raising startGeneration_ first makes any waiting start worker, URL test or picking worker give
// up. The plane is destroyed with the lock released because its connection threads call routeNow
// and log; meanwhile readers see STOPPING.
qcore::CoreInfoResponse CoreState::stop()
{
    std::unique_lock lock(mutex_);
    if (current_.corestate() == qcore::STOPPED)
        return reply(qcore::STOPPED, qcore::ALREADY_STOPPED);
    ++startGeneration_; // a start still waiting does not finish
    logLocked(qcore::INFO, qcore::CORE, "stopping");
    setStateLocked(qcore::STOPPING);
    std::unique_ptr<DataPlane> plane;
    plane.swap(plane_);
    lock.unlock();
    plane.reset(); // its connection threads ask for the lock
    lock.lock();
    dropOutboundsLocked();
    // What was found stays known, as the core's cache, until it is looked up again.
    for (auto &[tag, info] : ipinfo_)
        info.set_from_cache(true);
    // Selections and resting marks go with the outbounds, while delays, speeds and exit addresses
    // stay for the next start.
    selected_.clear();
    resting_.clear();
    picking_ = false;
    ++groupsVersion_;
    logLocked(qcore::INFO, qcore::CORE, "stopped");
    return setStateLocked(qcore::STOPPED);
}

// Allowed from STARTED, NO_AVAILABLE_PROXIES and WAITING. A load error answers HOT_RELOAD_FAILED
// and leaves the running outbounds and state alone; otherwise the new outbounds are adopted and
// bringUp runs on this thread, so the answer already reflects its outcome.
qcore::CoreInfoResponse CoreState::hotReload(const qcore::StartRequest &request)
{
    std::unique_lock lock(mutex_);
    const auto state = current_.corestate();
    if (state != qcore::STARTED && state != qcore::NO_AVAILABLE_PROXIES && state != qcore::WAITING)
        return reply(state, qcore::INSTANCE_NOT_STARTED, "the core is not running");
    auto outbounds = loadLocked(request, qcore::HOT_RELOAD_FAILED);
    if (!outbounds) {
        logLocked(qcore::ERROR, qcore::CONFIG, "hot reload failed: " + outbounds.error().message());
        return outbounds.error();
    }
    logLocked(qcore::INFO, qcore::CORE, "hot reloading [" + request.configname() + "]");
    setStateLocked(qcore::HOT_RELOADING);
    adoptLocked(std::move(*outbounds), request.configname());
    const auto generation = ++startGeneration_;
    lock.unlock();
    bringUp(generation, true);
    lock.lock();
    // bringUp records STOPPED when the new plane fails to start; the caller then gets
    // HOT_RELOAD_FAILED with that message instead of the bare state.
    if (current_.corestate() == qcore::STOPPED)
        return reply(qcore::STOPPED, qcore::HOT_RELOAD_FAILED, current_.message());
    return current_;
}

// Parses the stored options each time. Values of the wrong type or out of range keep the
// RunOptions defaults, so a mixed-port of 70000, or "8080" given as a string, leaves the default
// port.
CoreState::RunOptions CoreState::runOptionsLocked() const
{
    RunOptions out;
    out.testUrl = kDefaultTestUrl;
    const auto options = nlohmann::json::parse(options_, nullptr, false);
    if (options.is_object()) {
        const auto port = options.find("mixed-port");
        if (port != options.end() && port->is_number_integer() && *port > 0 && *port < 65536)
            out.mixed.port = port->get<uint16_t>();
        const auto lan = options.find("allow-connection-from-lan");
        const auto password = options.find("lan-sharing-password");
        // LAN sharing needs both the flag and a non-empty password; the flag alone leaves the
        // mixed inbound on its default host without a user.
        if (lan != options.end() && lan->is_boolean() && lan->get<bool>() && password != options.end() &&
            password->is_string() && !password->get<std::string>().empty()) {
            // shared with the LAN only behind the password
            out.mixed.host = "0.0.0.0";
            out.mixed.user = kLanUser;
            out.mixed.password = password->get<std::string>();
        }
        const auto url = options.find("connection-test-url");
        if (url != options.end() && url->is_string() && !url->get<std::string>().empty())
            out.testUrl = url->get<std::string>();
        const auto ipinfo = options.find("ipinfo-url");
        if (ipinfo != options.end() && ipinfo->is_string())
            out.ipinfoUrl = ipinfo->get<std::string>();
        const auto tun = options.find("enable-tun");
        // Any value other than boolean true leaves TUN off.
        out.tun = tun != options.end() && tun->is_boolean() && tun->get<bool>();
    }
    // test switches: suites running side by side must not meet on the default
    // port, and tests of the VPN flows need a TUN start to be accepted
    if (const char *any = std::getenv("DEVCORE_MIXED_PORT_ANY"); any && *any)
        out.mixed.port = 0;
    if (const char *pretend = std::getenv("DEVCORE_PRETEND_TUN"); pretend && *pretend)
        out.tun = false;
    return out;
}

// Runs on a start worker or on the hot-reload caller, never with mutex_ held on entry. The lock is
// released around destroying the old plane and building the new one, and the generation is checked
// again after relocking, because a stop or another start may come in between.
void CoreState::bringUp(uint64_t generation, bool reload)
{
    std::unique_lock lock(mutex_);
    if (shutdown_ || startGeneration_ != generation)
        return;
    const RunOptions options = runOptionsLocked();
    if (options.mixed.host != "127.0.0.1")
        logLocked(qcore::INFO, qcore::CORE, "sharing the mixed inbound with the LAN, behind its password");
    const Carriage carriage = carriage_;
    std::unique_ptr<DataPlane> old;
    if (!(plane_ && plane_->serves(carriage, options.mixed))) { // the same outbounds: v2ray keeps running
        old.swap(plane_);
        lock.unlock();
        old.reset(); // frees the mixed port before it is bound again
        lock.lock();
        // Each plane gets its own id, passed to its exit hook, so planeEnded can ignore a late
        // report from a plane that has already been replaced.
        const uint64_t id = ++planeIds_;
        lock.unlock();
        // The hooks call back into this object: routeNow picks the member for each new connection,
        // the log hook forwards plane output at DEBUG level, and planeEnded reports an exit.
        DataPlane::Hooks hooks{[this] { return routeNow(); },
                               [this](const std::string &line) { log(qcore::DEBUG, qcore::CORE, line); },
                               [this, id](const std::string &lines) { planeEnded(id, lines); }};
        auto plane = DataPlane::start(folder_, carriage, options.mixed, hooks);
        lock.lock();
        if (shutdown_ || startGeneration_ != generation) {
            lock.unlock();
            return; // a stop or a newer start came meanwhile; the plane goes here
        }
        // A plane that fails to start clears the outbounds and selections and leaves the core
        // STOPPED with the plane's error as its message.
        if (!plane) {
            dropOutboundsLocked();
            selected_.clear();
            ++groupsVersion_;
            logLocked(qcore::ERROR, qcore::CORE, "cannot start: " + plane.error());
            setStateLocked(qcore::STOPPED, qcore::START_SERVICE, plane.error());
            return;
        }
        plane_ = std::move(*plane);
        planeId_ = id;
        logLocked(qcore::INFO, qcore::CORE,
                  "mixed inbound on [" + options.mixed.host + ":" + std::to_string(plane_->mixedPort()) + "]");
    }
    for (const auto &[tag, reason] : carriage.refused)
        logLocked(qcore::WARNING, qcore::CORE, "outbound [" + tag + "] is not carried: " + reason);
    // Only listed non-group outbounds count as proxies, so a profile of groups and plain routes
    // alone ends as NO_AVAILABLE_PROXIES.
    const bool anyProxy = std::any_of(outbounds_.begin(), outbounds_.end(),
                                      [](const Outbound &o) { return !o.grouped() && o.listed(); });
    if (!reload)
        logLocked(qcore::INFO, qcore::CORE, anyProxy ? "started" : "started without proxies");
    startPickingLocked(); // keep-top tests through the plane, so only once it carries
    setStateLocked(anyProxy ? qcore::STARTED : qcore::NO_AVAILABLE_PROXIES);
    // When DelayStream::fromEnvironment reports on, a worker for this generation keeps writing
    // random delays until the generation changes.
    if (const DelayStream stream = DelayStream::fromEnvironment(); stream.on())
        workers_.emplace_back([this, generation, stream] { streamDelays(generation, stream); });
}

// A report from a plane that is no longer the current one changes nothing. The generation bump
// makes every worker of the ended run give up.
void CoreState::planeEnded(uint64_t id, const std::string &lastLines)
{
    std::lock_guard lock(mutex_);
    if (!plane_ || planeId_ != id)
        return;
    ++startGeneration_;
    // v2ray's watcher called this, so the plane is taken apart on another thread
    workers_.emplace_back([dead = std::move(plane_)]() mutable { dead.reset(); });
    dropOutboundsLocked();
    selected_.clear();
    ++groupsVersion_;
    const std::string message =
        "v2ray exited unexpectedly" + (lastLines.empty() ? std::string() : ":\n" + lastLines);
    logLocked(qcore::ERROR, qcore::CORE, message);
    setStateLocked(qcore::STOPPED, qcore::START_SERVICE, message);
}

// Follows selections from a group down to the first non-group tag, so select → lowest → proxy-a
// returns proxy-a. A group without a selection gives an empty string, as does a chain still inside
// groups after 16 hops; a tag that names no outbound is returned as it is.
std::string CoreState::leafLocked(const std::string &start) const
{
    std::string tag = start;
    for (int depth = 0; depth < 16; ++depth) {
        const auto found =
            std::find_if(outbounds_.begin(), outbounds_.end(), [&](const Outbound &o) { return o.tag == tag; });
        if (found == outbounds_.end() || !found->grouped())
            return tag;
        const auto selected = selected_.find(tag);
        if (selected == selected_.end() || selected->second.empty())
            return {};
        tag = selected->second;
    }
    return {}; // groups that name each other
}

// The carriage's own reason wins; otherwise the tag is missing from a running plane, or nothing
// runs at all.
std::string CoreState::refusalLocked(const std::string &tag) const
{
    const auto refused = carriage_.refused.find(tag);
    if (refused != carriage_.refused.end())
        return refused->second;
    return plane_ ? "no outbound " + tag : std::string("the core is not running");
}

// Called from the data plane's connection threads through the route hook. New connections follow
// the first group in the list down its selections; the answer carries either the member's local
// port and traffic counters or a refusal text, never both.
Route CoreState::routeNow()
{
    std::lock_guard lock(mutex_);
    Route route;
    const auto group =
        std::find_if(outbounds_.begin(), outbounds_.end(), [](const Outbound &o) { return o.grouped(); });
    if (!plane_ || group == outbounds_.end()) {
        route.refusal = plane_ ? "the configuration has no outbound group" : "the core is not running";
        return route;
    }
    route.member = leafLocked(group->tag);
    if (route.member.empty()) {
        route.refusal = "group " + group->tag + " has no usable member";
        return route;
    }
    if (const auto member = plane_->member(route.member)) {
        route.port = member->port;
        route.traffic = member->traffic;
        return route;
    }
    route.refusal = route.member + ": " + refusalLocked(route.member);
    return route;
}

// Only selector groups take a manual choice, and only of one of their own members; automatic
// groups are moved by pickFastestLocked.
qcommon::Response CoreState::selectOutbound(const std::string &groupTag, const std::string &outboundTag)
{
    std::lock_guard lock(mutex_);
    const Outbound *group = findLocked(groupTag);
    if (!group || !group->grouped())
        return response(qcommon::FAILED, "no group " + groupTag);
    if (group->type != "selector")
        return response(qcommon::FAILED, "group " + groupTag + " is not selectable");
    if (std::find(group->members.begin(), group->members.end(), outboundTag) == group->members.end())
        return response(qcommon::FAILED, "group " + groupTag + " has no outbound " + outboundTag);
    selected_[groupTag] = outboundTag;
    ++groupsVersion_;
    logLocked(qcore::INFO, qcore::CORE, "selected [" + outboundTag + "] in [" + groupTag + "]");
    changed_.notify_all();
    return response(qcommon::OK);
}

// The per-outbound caches and member places are cleared with the list, since they are indexed by
// position in it.
void CoreState::dropOutboundsLocked()
{
    outbounds_.clear();
    index_.clear();
    memberPlaces_.clear();
    delayAt_.clear();
    ipinfoAt_.clear();
}

// Looks up a tag's entry through a per-position cache. A hit stores a pointer to the entry; a miss
// stores the map's size, and the map is searched again only once its size differs, so repeated
// list builds skip searches for tags still absent. The outbound must be an element of outbounds_,
// since its address picks the slot.
template <class Map>
const typename Map::mapped_type *CoreState::atPlaceLocked(const Map &map, std::vector<PlaceCache<Map>> &cache,
                                                          const Outbound &outbound) const
{
    auto &slot = cache[size_t(&outbound - outbounds_.data())];
    if (!slot.found && slot.missedAtSize != map.size()) {
        const auto found = map.find(outbound.tag);
        if (found == map.end())
            slot.missedAtSize = map.size();
        else
            slot.found = &found->second;
    }
    return slot.found;
}

const Outbound *CoreState::findLocked(const std::string &tag) const
{
    const auto found = index_.find(tag);
    return found == index_.end() ? nullptr : &outbounds_[found->second];
}

// Turns asked tags into probe targets. A group stands for its members, and inside a group only
// listed non-group members count, while a plain outbound asked directly is taken even when
// unlisted. Each member appears once even when several groups name it; one carried by the running
// plane gets its port, any other gets port 0 and a refusal text.
std::vector<CoreState::Target> CoreState::targetsLocked(const std::vector<std::string> &tags) const
{
    std::vector<Target> targets;
    std::set<std::string> seen;
    for (const auto &tag : tags) {
        const Outbound *found = findLocked(tag);
        if (!found)
            continue;
        const std::vector<std::string> members = found->grouped() ? found->members : std::vector{tag};
        for (const auto &member : members) {
            const Outbound *outbound = findLocked(member);
            // a group's test measures its proxies, not the plain routes beside them
            if (!outbound || outbound->grouped() || (found->grouped() && !outbound->listed()) ||
                !seen.insert(member).second)
                continue;
            Target target{member, 0, {}};
            if (const auto carried = plane_ ? plane_->member(member) : std::nullopt)
                target.port = carried->port;
            else
                target.refusal = refusalLocked(member);
            targets.push_back(std::move(target));
        }
    }
    return targets;
}

// Only the last tag of the chain, the outbound in use, is returned; with no group or no selection
// the list is empty, and urlTest then probes nothing and answers OK.
std::vector<std::string> CoreState::inUseLocked() const
{
    // from the first group down its picks to a proxy
    std::vector<std::string> chain;
    const Outbound *at = nullptr;
    for (const auto &o : outbounds_)
        if (o.grouped()) {
            at = &o;
            break;
        }
    std::set<std::string> visited;
    while (at && at->grouped() && visited.insert(at->tag).second) {
        const auto selected = selected_.find(at->tag);
        if (selected == selected_.end() || selected->second.empty())
            break;
        chain.push_back(selected->second);
        at = findLocked(selected->second);
    }
    return chain.empty() ? chain : std::vector{chain.back()};
}

// A forced publish always notifies; an unforced one within 100 ms of the last does nothing at all.
// Group readers notice changes only through groupsVersion_.
void CoreState::publishLocked(bool force)
{
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - lastPublish_ < kPublishEvery)
        return;
    lastPublish_ = now;
    ++groupsVersion_;
    changed_.notify_all();
}

// Writes random delays between 40 and 2500 ms for the members of the first selector, first all of
// them and then a random share each interval, until the generation ends; no proxy is contacted.
// perMille sets the share: 50 members at 100 per mille give 5 a round, and a share below one
// becomes 1.
void CoreState::streamDelays(uint64_t generation, DelayStream stream)
{
    std::unique_lock lock(mutex_);
    const auto ended = [&] { return shutdown_ || startGeneration_ != generation; };
    const auto group =
        std::find_if(outbounds_.begin(), outbounds_.end(), [](const Outbound &o) { return o.type == "selector"; });
    if (ended() || group == outbounds_.end())
        return;
    std::vector<std::pair<std::string, uint16_t>> members; // with no port: nothing is probed
    for (const auto &member : group->members)
        if (const Outbound *outbound = findLocked(member); outbound && !outbound->grouped() && outbound->listed())
            members.emplace_back(member, 0);
    if (members.empty())
        return;
    const size_t share = std::max<size_t>(1, members.size() * static_cast<size_t>(stream.perMille) / 1000);
    logLocked(qcore::INFO, qcore::CORE,
              "streaming delays for " + std::to_string(share) + " of the " + std::to_string(members.size()) +
                  " members of [" + group->tag + "] every " + std::to_string(stream.intervalMs) +
                  " ms (test switch)");
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int32_t> delay(40, 2500);
    const auto measure = [&](const std::vector<std::pair<std::string, uint16_t>> &tested) {
        const int64_t at = nowSeconds();
        for (const auto &member : tested)
            delays_[member.first] = Delay{delay(random), at, {}};
        publishLocked(true);
    };
    measure(members);
    // as after a URL test, the members that answered get their exit addresses
    if (const char *fixture = std::getenv("DEVCORE_IPINFO_FILE"); fixture && *fixture) {
        // The fixture reader takes mutex_ itself, so the lock is released around it.
        lock.unlock();
        ipInfoFromFixture(members, fixture);
        lock.lock();
    }
    std::vector<std::pair<std::string, uint16_t>> picked;
    // wait_for returns true once ended holds, which stops the loop; a timeout gives false and
    // another round.
    while (!changed_.wait_for(lock, std::chrono::milliseconds(stream.intervalMs), ended)) {
        picked.clear();
        std::sample(members.begin(), members.end(), std::back_inserter(picked), share, random);
        measure(picked);
    }
}

// Probes every target through its local port on at most 16 threads. Each probe checks the
// generation first so an ended run starts no more fetches, and its result is stored only while the
// generation is current. A success is clamped into 1..64999 ms, so a 0 ms answer records 1; a
// failure records 65000 with its error. Returns false when the run ended, and then no pick or
// address lookup follows.
bool CoreState::testOutbounds(const std::vector<Target> &targets, uint64_t generation)
{
    std::string url, ipinfoUrl;
    {
        std::lock_guard lock(mutex_);
        const RunOptions options = runOptionsLocked();
        url = options.testUrl;
        ipinfoUrl = options.ipinfoUrl;
    }
    // Targets that answered are gathered under their own mutex, so adding one does not depend on
    // mutex_.
    std::mutex workingMutex;
    std::vector<std::pair<std::string, uint16_t>> working;
    forEachParallel(
        targets.size(),
        [&](size_t i) {
            {
                std::lock_guard lock(mutex_);
                if (shutdown_ || startGeneration_ != generation)
                    return;
            }
            const auto &target = targets[i];
            std::expected<std::chrono::milliseconds, std::string> result = std::unexpected(target.refusal);
            if (target.port != 0) {
                const auto fetched = fetchThrough(target.port, url, kUrlTestLimit);
                if (fetched)
                    result = fetched->firstByte;
                else
                    result = std::unexpected(fetched.error());
            }
            if (result) {
                std::lock_guard lock(workingMutex);
                working.emplace_back(target.tag, target.port);
            }
            std::lock_guard lock(mutex_);
            if (startGeneration_ != generation)
                return;
            Delay delay;
            delay.testedAt = nowSeconds();
            if (result) {
                delay.milliseconds = static_cast<int32_t>(std::clamp<int64_t>(result->count(), 1, kFailedDelay - 1));
            } else {
                delay.milliseconds = kFailedDelay;
                delay.error = result.error();
            }
            logLocked(qcore::DEBUG, qcore::CORE,
                      "url test [" + target.tag + "] " +
                          (result ? std::to_string(delay.milliseconds) + " ms" : "failed: " + delay.error));
            delays_[target.tag] = delay;
            publishLocked(false); // delays reach the streams as they come
        },
        kProbeThreads);
    std::lock_guard lock(mutex_);
    if (shutdown_ || startGeneration_ != generation)
        return false;
    pickFastestLocked();
    publishLocked(true);
    // Exit addresses are looked up only for members that answered, from the DEVCORE_IPINFO_FILE
    // fixture when set or else from the configured address, on a worker so the caller is not held
    // up.
    if (const char *fixture = std::getenv("DEVCORE_IPINFO_FILE"); fixture && *fixture && !working.empty())
        workers_.emplace_back([this, working, path = std::string(fixture)] { ipInfoFromFixture(working, path); });
    else if (!ipinfoUrl.empty() && !working.empty())
        workers_.emplace_back([this, working, ipinfoUrl] { lookUpIpInfo(working, ipinfoUrl); });
    return true;
}

// The tag field, when set, goes before the tags list. Every asked tag must name an outbound or
// nothing is probed, and no tag at all tests the outbound in use. After the probes, keep-top is
// applied again with the new delays.
qcommon::Response CoreState::urlTest(const qcore::UrlTestRequest &request)
{
    std::vector<Target> targets;
    uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        if (outbounds_.empty())
            return response(qcommon::FAILED, "the core is not running");
        std::vector<std::string> asked(request.tags().begin(), request.tags().end());
        if (!request.tag().empty())
            asked.insert(asked.begin(), request.tag());
        if (asked.empty())
            asked = inUseLocked(); // no tag: the outbound in use
        for (const auto &tag : asked)
            if (!findLocked(tag))
                return response(qcommon::FAILED, "no outbound " + tag);
        targets = targetsLocked(asked);
        generation = startGeneration_;
    }
    if (!testOutbounds(targets, generation))
        return response(qcommon::FAILED, "the core stopped during the test");
    std::lock_guard lock(mutex_);
    applyKeepTopLocked();
    publishLocked(true);
    return response(qcommon::OK);
}

// The exit address of each working member, asked through that member.
void CoreState::lookUpIpInfo(const std::vector<std::pair<std::string, uint16_t>> &members, const std::string &url)
{
    // Each member fills only its own slot, so the threads need no lock; the results are copied
    // into ipinfo_ under mutex_ once all are done.
    std::vector<std::optional<qcore::IpInfo>> found(members.size());
    forEachParallel(members.size(), [&](size_t i) {
        const auto fetched = fetchThrough(members[i].second, url, kUrlTestLimit, 64 * 1024, true);
        if (!fetched || fetched->status != 200)
            return;
        const auto body = nlohmann::json::parse(fetched->body, nullptr, false);
        if (!body.is_object())
            return;
        // Takes the first of several field names that holds a string, so an answer naming the
        // address ip or query, or the country country_code, countryCode or country, fills the same
        // fields. An answer without an address is dropped.
        const auto text = [&](std::initializer_list<const char *> keys) {
            for (const char *key : keys)
                if (body.contains(key) && body[key].is_string())
                    return body[key].get<std::string>();
            return std::string();
        };
        qcore::IpInfo info;
        info.set_ip(text({"ip", "query"}));
        info.set_country_code(text({"country_code", "countryCode", "country"}));
        info.set_region(text({"region", "regionName"}));
        info.set_city(text({"city"}));
        info.set_org(text({"org", "organization", "isp"}));
        if (!info.ip().empty())
            found[i] = info;
    });
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < members.size(); ++i)
        if (found[i])
            ipinfo_[members[i].first] = *found[i];
    ++groupsVersion_;
    changed_.notify_all();
}

// The exit address of each working member from a file of {tag: {ip, country_code, org}}, for
// tests that need addresses without an outside lookup service.
void CoreState::ipInfoFromFixture(const std::vector<std::pair<std::string, uint16_t>> &members,
                                  const std::string &path)
{
    // A file that cannot be read or is not a JSON object changes nothing, and members without an
    // object entry keep what they had.
    std::ifstream in(path);
    const auto fixture = nlohmann::json::parse(in, nullptr, false);
    if (!fixture.is_object())
        return;
    std::lock_guard lock(mutex_);
    for (const auto &[tag, port] : members) {
        const auto entry = fixture.find(tag);
        if (entry == fixture.end() || !entry->is_object())
            continue;
        const auto text = [&](const char *key) {
            const auto it = entry->find(key);
            return it != entry->end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        qcore::IpInfo info;
        info.set_ip(text("ip"));
        info.set_country_code(text("country_code"));
        info.set_org(text("org"));
        ipinfo_[tag] = info;
    }
    ++groupsVersion_;
    changed_.notify_all();
}

// Turns one transfer into bytes per second: a download counts the bytes that came back, an upload
// counts the size sent, and the time has a floor of one microsecond. 10,000,000 bytes in 2 seconds
// gives 5,000,000.
std::expected<int64_t, std::string> CoreState::measureSpeed(const Target &target, bool download, int64_t size)
{
    if (target.port == 0)
        return std::unexpected(target.refusal);
    const auto fetched =
        download ? fetchThrough(target.port, speedTestUrl(true, size), kSpeedTestLimit, static_cast<size_t>(size))
                 : fetchThrough(target.port, speedTestUrl(false, size), kSpeedTestLimit, 0, false,
                                static_cast<size_t>(size));
    if (!fetched)
        return std::unexpected(fetched.error());
    if (fetched->status < 200 || fetched->status >= 300)
        return std::unexpected("the test server answered " + std::to_string(fetched->status));
    if (download && fetched->bodyBytes == 0)
        return std::unexpected(std::string("nothing came back"));
    const double bytes = download ? static_cast<double>(fetched->bodyBytes) : static_cast<double>(size);
    return static_cast<int64_t>(bytes / std::max(fetched->seconds, 1e-6));
}

// A missing tag fails at once, as does a single outbound the plane does not carry. For a group,
// failed members are recorded as -1 and the call still answers OK; for a single outbound the
// failure becomes the answer.
qcommon::Response CoreState::speedTest(const qcore::SpeedTestRequest &request, bool download)
{
    std::vector<Target> targets;
    uint64_t generation = 0;
    bool group = false;
    {
        std::lock_guard lock(mutex_);
        const Outbound *found = findLocked(request.tag());
        if (!found)
            return response(qcommon::FAILED,
                            outbounds_.empty() ? "the core is not running" : "no outbound " + request.tag());
        group = found->grouped();
        targets = targetsLocked({request.tag()});
        generation = startGeneration_;
        // a single outbound that cannot be carried is refused at once
        if (!group && !targets.empty() && targets.front().port == 0)
            return response(qcommon::FAILED, targets.front().refusal);
    }
    // A size of zero or less becomes 10,000,000 bytes, and any size is held within 1 to
    // 1,000,000,000, so 5,000,000,000 becomes 1,000,000,000.
    const int64_t size = std::clamp<int64_t>(request.size() > 0 ? request.size() : 10'000'000, 1, 1'000'000'000);
    const std::string direction = download ? "download" : "upload";
    std::string failure;
    // a group's members are measured one after another, so that they do not share the line
    for (const auto &target : targets) {
        {
            std::lock_guard lock(mutex_);
            if (shutdown_ || startGeneration_ != generation)
                return response(qcommon::FAILED, "the core stopped during the test");
            // The testing flag is set and published before the transfer so readers can show the
            // measurement in progress; after the transfer it is cleared whatever the outcome.
            auto &speeds = speeds_[target.tag];
            (download ? speeds.downloadTesting : speeds.uploadTesting) = true;
            publishLocked(true);
        }
        const auto measured = measureSpeed(target, download, size);
        std::lock_guard lock(mutex_);
        if (startGeneration_ != generation)
            return response(qcommon::FAILED, "the core stopped during the test");
        auto &speeds = speeds_[target.tag];
        (download ? speeds.downloadTesting : speeds.uploadTesting) = false;
        if (measured) {
            (download ? speeds.download : speeds.upload) = *measured;
            logLocked(qcore::DEBUG, qcore::CORE,
                      direction + " test [" + target.tag + "] " + std::to_string(*measured) + " B/s");
        } else {
            if (group)
                (download ? speeds.download : speeds.upload) = -1; // a member that failed, told from one untested
            failure = measured.error();
            logLocked(qcore::WARNING, qcore::CORE, "speed test [" + target.tag + "] failed: " + failure);
        }
        publishLocked(true);
    }
    if (!group && !failure.empty())
        return response(qcommon::FAILED, failure);
    return response(qcommon::OK);
}

// Offered only for a tag listed by the deep-search fixture whose last URL test failed; starting it
// marks the tag, so infoLocked stops offering it.
qcommon::Response CoreState::startDeepSearch(const std::string &tag)
{
    std::lock_guard lock(mutex_);
    const auto delay = delays_.find(tag);
    const bool offers = deepSearchAble_.contains(tag) && delay != delays_.end() &&
                        delay->second.milliseconds >= kFailedDelay;
    if (!offers)
        return response(qcommon::FAILED, "no deep search for " + tag);
    deepSearching_.insert(tag);
    logLocked(qcore::INFO, qcore::CORE, "deep search started for [" + tag + "]");
    return response(qcommon::OK);
}

// clearFails from the faults settings refuses the call and keeps every saved speed.
qcommon::Response CoreState::clearSpeedTests()
{
    std::lock_guard lock(mutex_);
    if (faults_.clearFails)
        return response(qcommon::FAILED, "the saved speed tests could not be cleared (fault switch)");
    speeds_.clear();
    publishLocked(true);
    return response(qcommon::OK);
}

// Reads the keep-top settings from the stored options on each call; a document that does not parse
// gives a default KeepTop.
CoreState::KeepTop CoreState::keepTopLocked() const
{
    KeepTop out;
    const auto options = nlohmann::json::parse(options_, nullptr, false);
    if (!options.is_object())
        return out;
    const auto keep = options.find("keep-top");
    if (keep != options.end() && keep->is_number_integer())
        out.keep = keep->get<int>();
    out.countries = texts(options, "keep-top-countries");
    out.pinned = texts(options, "keep-top-pinned");
    out.tags = texts(options, "keep-tags");
    return out;
}

// Works out which listed proxies rest. A non-empty keep-tags list wins: every listed proxy outside
// it rests. Otherwise keep decides: -1, 0 or below -2 rests nobody; -2 rests proxies whose last
// test failed, except pinned ones; a positive count keeps that many fastest proxies with a valid
// delay, limited to the keep-top countries when any are given, plus the pinned ones, and rests all
// others, untested ones included.
void CoreState::applyKeepTopLocked()
{
    if (picking_)
        return; // everything stays awake until the pick is made
    const KeepTop keepTop = keepTopLocked();
    resting_.clear();
    std::vector<const Outbound *> proxies;
    for (const auto &o : outbounds_)
        if (!o.grouped() && o.listed())
            proxies.push_back(&o);
    const auto delayOf = [&](const std::string &tag) {
        const auto found = delays_.find(tag);
        return found == delays_.end() ? 0 : found->second.milliseconds;
    };
    if (!keepTop.tags.empty()) {
        const std::set<std::string> kept(keepTop.tags.begin(), keepTop.tags.end());
        for (const auto *p : proxies)
            if (!kept.contains(p->tag))
                resting_.insert(p->tag);
        return;
    }
    if (keepTop.keep == -1 || keepTop.keep == 0 || keepTop.keep < -2)
        return;
    const std::set<std::string> pinned(keepTop.pinned.begin(), keepTop.pinned.end());
    if (keepTop.keep == -2) {
        for (const auto *p : proxies)
            if (!validDelay(delayOf(p->tag)) && delayOf(p->tag) != 0 && !pinned.contains(p->tag))
                resting_.insert(p->tag);
        return;
    }
    const std::set<std::string> countries(keepTop.countries.begin(), keepTop.countries.end());
    std::vector<const Outbound *> ranked;
    for (const auto *p : proxies)
        if (validDelay(delayOf(p->tag)) && (countries.empty() || countries.contains(countryOfTag(p->tag))))
            ranked.push_back(p);
    if (ranked.empty())
        return; // nothing answered yet: nobody is put to sleep
    // The stable sort keeps profile order among equal delays. With keep 2 and delays a=300, b=120,
    // c=120 and d failed, the order is b, c, a, so b and c stay awake while a and d rest unless
    // pinned.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [&](const Outbound *a, const Outbound *b) { return delayOf(a->tag) < delayOf(b->tag); });
    std::set<std::string> awake(pinned);
    for (size_t i = 0; i < ranked.size() && i < size_t(keepTop.keep); ++i)
        awake.insert(ranked[i]->tag);
    for (const auto *p : proxies)
        if (!awake.contains(p->tag))
            resting_.insert(p->tag);
}

// Runs only for a positive keep or -2 without keep-tags. While the worker tests every listed
// proxy, picking_ holds applyKeepTopLocked back, so no proxy rests until the tests finish; a stop
// or a new start during the test leaves the worker without effect.
void CoreState::startPickingLocked()
{
    const KeepTop keepTop = keepTopLocked();
    if (!keepTop.tags.empty() || !(keepTop.keep > 0 || keepTop.keep == -2))
        return;
    std::vector<std::string> all;
    for (const auto &o : outbounds_)
        if (!o.grouped() && o.listed())
            all.push_back(o.tag);
    const auto targets = targetsLocked(all);
    picking_ = true;
    resting_.clear();
    publishLocked(true);
    const auto generation = startGeneration_;
    workers_.emplace_back([this, targets, generation] {
        const bool done = testOutbounds(targets, generation);
        std::lock_guard lock(mutex_);
        if (!done || startGeneration_ != generation)
            return;
        picking_ = false;
        applyKeepTopLocked();
        logLocked(qcore::INFO, qcore::CORE, "keep-top: " + std::to_string(resting_.size()) + " proxies resting");
        publishLocked(true);
    });
}

// Moves each automatic group to its member with the lowest successful delay. Only delays above 0
// and below 65000 count, a tie keeps the earlier member because the comparison is strict, and a
// group with no measured member keeps its selection.
void CoreState::pickFastestLocked()
{
    for (const auto &group : outbounds_) {
        if (group.type != "urltest")
            continue;
        int32_t best = kFailedDelay;
        for (const auto &member : group.members) {
            const auto delay = delays_.find(member);
            if (delay != delays_.end() && delay->second.milliseconds > 0 && delay->second.milliseconds < best) {
                best = delay->second.milliseconds;
                selected_[group.tag] = member;
            }
        }
    }
}

// Fills one list entry. A group shows the delay of the tag its selections lead to, with a visited
// set so groups naming each other end. A failed delay offers deep search when listed and not yet
// started, and sortdelay is set only for successes; traffic comes from the plane's counters while
// it carries the outbound.
void CoreState::infoLocked(const Outbound &outbound, const std::string &groupSelected, qcore::OutboundInfo &info) const
{
    info.set_tag(outbound.tag);
    info.set_type(outbound.type);
    info.set_tagdisplay(displayName(outbound.tag));
    info.set_host(outbound.server);
    info.set_port(outbound.port);
    info.set_isgroup(outbound.grouped());
    info.set_isselected(outbound.tag == groupSelected);
    info.set_isvisible(true);
    info.set_issecure(outbound.insecureReason.empty());
    info.set_insecurereason(outbound.insecureReason);
    info.set_status(qcore::READY);
    if (outbound.grouped()) {
        const auto selected = selected_.find(outbound.tag);
        if (selected != selected_.end()) {
            info.set_groupselectedtag(selected->second);
            info.set_groupselectedtagdisplay(displayName(selected->second));
        }
    }
    // a group answers as its pick does
    std::string measured = outbound.tag;
    std::set<std::string> visited;
    for (const Outbound *at = &outbound; at && at->grouped() && visited.insert(at->tag).second;) {
        const auto pick = selected_.find(at->tag);
        if (pick == selected_.end())
            break;
        measured = pick->second;
        at = findLocked(measured);
    }
    const Delay *delay = nullptr;
    // Only the outbound's own delay goes through the position cache; a followed pick is searched
    // directly, since the cache slot belongs to this outbound.
    if (measured == outbound.tag) {
        delay = atPlaceLocked(delays_, delayAt_, outbound);
    } else if (const auto found = delays_.find(measured); found != delays_.end()) {
        delay = &found->second;
    }
    if (delay) {
        info.set_urltestdelay(delay->milliseconds);
        info.mutable_urltesttime()->set_seconds(delay->testedAt);
        info.set_error(delay->error);
        if (delay->milliseconds < kFailedDelay)
            info.set_sortdelay(delay->milliseconds);
        else
            info.set_deepsearchavailable(deepSearchAble_.contains(outbound.tag) && !deepSearching_.contains(outbound.tag));
    } else if (const auto refused = carriage_.refused.find(outbound.tag); refused != carriage_.refused.end()) {
        info.set_error(refused->second);
    }
    if (const auto carried = plane_ ? plane_->member(outbound.tag) : std::nullopt) {
        info.set_upload(carried->traffic->up.load());
        info.set_download(carried->traffic->down.load());
    }
    if (const auto speeds = speeds_.find(outbound.tag); speeds != speeds_.end()) {
        info.set_uploadspeed(speeds->second.upload);
        info.set_downloadspeed(speeds->second.download);
        info.set_uploadtesting(speeds->second.uploadTesting);
        info.set_downloadtesting(speeds->second.downloadTesting);
    }
    if (const qcore::IpInfo *ip = atPlaceLocked(ipinfo_, ipinfoAt_, outbound))
        *info.mutable_ipinfo() = *ip;
    info.set_resting(resting_.contains(outbound.tag));
}

// With pickFirst the chosen outbound leads the entries and is skipped among the members, so it
// appears once; members that name no outbound are left out.
void CoreState::addGroupLocked(qcore::OutboundGroupList &list, const Outbound &group, bool pickFirst) const
{
    auto *out = list.add_items();
    out->set_tag(group.tag);
    out->set_type(group.type);
    const auto selected = selected_.find(group.tag);
    const std::string chosen = selected == selected_.end() ? std::string() : selected->second;
    out->set_selected(chosen);
    out->set_selectable(group.type == "selector");
    // Every group reports the same flag, since keep-top picking covers all proxies at once.
    out->set_keeptoppicking(picking_);
    if (pickFirst && !chosen.empty())
        if (const Outbound *pick = findLocked(chosen))
            infoLocked(*pick, chosen, *out->add_items());
    const auto &places = memberPlaces_[size_t(&group - outbounds_.data())];
    for (size_t i = 0; i < group.members.size(); ++i) {
        if (places[i] == std::string::npos || (pickFirst && group.members[i] == chosen))
            continue;
        infoLocked(outbounds_[places[i]], chosen, *out->add_items());
    }
}

// mainOnly lists the first group and then each group among its direct members, once each;
// otherwise every group in profile order, members in their own order.
void CoreState::groupsLocked(bool mainOnly, qcore::OutboundGroupList &list) const
{
    if (!mainOnly) {
        for (const auto &group : outbounds_)
            if (group.grouped())
                addGroupLocked(list, group, false);
        return;
    }
    // the selector with its outbound in use first, then the groups it names, each with its pick first
    const auto first = std::find_if(outbounds_.begin(), outbounds_.end(), [](const Outbound &o) { return o.grouped(); });
    if (first == outbounds_.end())
        return;
    addGroupLocked(list, *first, true);
    std::set<std::string> added{first->tag};
    for (const auto &member : first->members)
        if (const Outbound *group = findLocked(member); group && group->grouped() && added.insert(member).second)
            addGroupLocked(list, *group, true);
}

// Memory is the resident page count from /proc/self/statm times the page size, and goroutines
// carries this process's thread count from /proc/self/task; both stay 0 when the files cannot be
// read.
qcore::SystemInfo CoreState::systemInfo()
{
    qcore::SystemInfo info;
    long pages = 0, resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    info.set_memory(static_cast<int64_t>(resident) * sysconf(_SC_PAGESIZE));
    std::error_code error;
    int threads = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++threads;
    info.set_goroutines(threads);
    std::lock_guard lock(mutex_);
    const auto group =
        std::find_if(outbounds_.begin(), outbounds_.end(), [](const Outbound &o) { return o.grouped(); });
    if (group != outbounds_.end())
        info.set_currentoutbound(leafLocked(group->tag)); // the member that carries new connections
    info.set_currentprofile(outbounds_.empty() ? std::string() : configName_);
    if (plane_) {
        int64_t up = 0, down = 0;
        for (const auto &outbound : outbounds_)
            if (const auto carried = plane_->member(outbound.tag)) {
                up += carried->traffic->up.load();
                down += carried->traffic->down.load();
            }
        info.set_trafficavailable(true);
        info.set_uplinktotal(up);
        info.set_downlinktotal(down);
        // The plane reports a single connection count, given for both directions.
        info.set_connectionsin(plane_->connections());
        info.set_connectionsout(plane_->connections());
        // Rates come from the change in totals since the last sample: 3,000,000 more bytes down
        // over 1.5 s gives 2,000,000 B/s. No rate is given on the first sample, within 50 ms of
        // the last one, or when a total went down; the sample is replaced only after 50 ms, so
        // quick callers still measure over a useful span.
        const auto now = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(now - sampledAt_).count();
        if (sampledAt_.time_since_epoch().count() != 0 && seconds > 0.05 && up >= sampledUp_ && down >= sampledDown_) {
            info.set_uplink(static_cast<int64_t>((up - sampledUp_) / seconds));
            info.set_downlink(static_cast<int64_t>((down - sampledDown_) / seconds));
        }
        if (seconds > 0.05) {
            sampledAt_ = now;
            sampledUp_ = up;
            sampledDown_ = down;
        }
    }
    // Tests that picture the speeds name them: "<down>,<up>" bytes per second while started.
    if (const char *speeds = std::getenv("DEVCORE_STATS_SPEEDS"); speeds && *speeds && !outbounds_.empty()) {
        long long down = 0, up = 0;
        if (std::sscanf(speeds, "%lld,%lld", &down, &up) == 2) {
            info.set_downlink(down);
            info.set_uplink(up);
        }
    }
    return info;
}

// Builds the inbounds a full configuration would carry: a mixed inbound on loopback, or on all
// addresses with LAN sharing, with the user and password when a password is set and either LAN
// sharing or local-proxy-auth is on, plus a socks inbound for the LAN only when sharing is on with
// a password. Missing ports fall back to fixed defaults.
nlohmann::ordered_json CoreState::inboundsLocked() const
{
    nlohmann::ordered_json inbounds = nlohmann::ordered_json::array();
    const auto options = nlohmann::json::parse(options_, nullptr, false);
    if (!options.is_object())
        return inbounds;
    const auto text = [&](const char *key) {
        const auto it = options.find(key);
        return it != options.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const auto flag = [&](const char *key) {
        const auto it = options.find(key);
        return it != options.end() && it->is_boolean() && it->get<bool>();
    };
    const auto number = [&](const char *key, int64_t fallback) {
        const auto it = options.find(key);
        return it != options.end() && it->is_number_integer() ? it->get<int64_t>() : fallback;
    };
    const std::string password = text("lan-sharing-password");
    const bool lan = flag("allow-connection-from-lan");
    nlohmann::ordered_json mixed{{"type", "mixed"},
                                 {"tag", "mixed-in"},
                                 {"listen", lan ? "0.0.0.0" : "127.0.0.1"},
                                 {"listen_port", number("mixed-port", 12334)}};
    if (!password.empty() && (lan || flag("local-proxy-auth")))
        mixed["users"] = nlohmann::ordered_json::array({{{"username", kLanUser}, {"password", password}}});
    inbounds.push_back(std::move(mixed));
    if (lan && !password.empty())
        inbounds.push_back({{"type", "socks"},
                            {"tag", "lan-in"},
                            {"listen", "0.0.0.0"},
                            {"listen_port", number("lan-sharing-port", 12335)},
                            {"users", nlohmann::ordered_json::array({{{"username", kLanUser}, {"password", password}}})}});
    return inbounds;
}

// Parses a profile without touching the running state apart from a log line on failure, and
// content wins over the path. Without a temporary path the inbounds from the current options are
// added before the text is returned; with one, the profile is written there as parsed, without
// inbounds, and also returned.
qcore::ParseResponse CoreState::parse(const qcore::ParseRequest &request)
{
    qcore::ParseResponse out;
    std::string text = request.content();
    if (text.empty()) {
        auto read = readText(request.configpath());
        if (!read) {
            out.set_responsecode(qcommon::FAILED);
            out.set_message(read.error());
            return out;
        }
        text = std::move(*read);
    }
    const auto config = parseProfile(text);
    if (!config) {
        log(qcore::WARNING, qcore::CONFIG, "parse failed: " + config.error());
        out.set_responsecode(qcommon::FAILED);
        out.set_message(config.error());
        return out;
    }
    auto full = *config;
    if (request.temppath().empty()) {
        // The full configuration, as a core runs it: the inbounds of the options it was sent.
        std::lock_guard lock(mutex_);
        full["inbounds"] = inboundsLocked();
    }
    const std::string result = full.dump(2);
    if (!request.temppath().empty() && !writeText(request.temppath(), result)) {
        out.set_responsecode(qcommon::FAILED);
        out.set_message("cannot write " + request.temppath());
        return out;
    }
    out.set_responsecode(qcommon::OK);
    out.set_content(result);
    return out;
}

// Returns true when ready holds without a shutdown, and false on shutdown or once alive turns
// false; the 200 ms slices bound how long a gone reader stays blocked.
bool CoreState::waitLocked(std::unique_lock<std::mutex> &lock, const Alive &alive, const std::function<bool()> &ready)
{
    // cancellation is not signalled through the condition, so look now and then
    while (!shutdown_ && alive()) {
        if (changed_.wait_for(lock, 200ms, [&] { return shutdown_ || ready(); }))
            return !shutdown_;
    }
    return false;
}

// Sends the current state first, then every later state in sequence order, one at a time, with the
// lock released while writing so a slow reader holds nobody up. A false from write or a gone
// reader ends the loop.
void CoreState::followStates(const Alive &alive, const std::function<bool(const qcore::CoreInfoResponse &)> &write)
{
    std::unique_lock lock(mutex_);
    uint64_t seen = stateSeq_;
    qcore::CoreInfoResponse item = current_;
    for (;;) {
        lock.unlock();
        if (!write(item))
            return;
        lock.lock();
        if (!waitLocked(lock, alive, [&] { return stateSeq_ > seen; }))
            return;
        // the oldest item not yet sent; history is long enough for any reader
        const auto next = std::find_if(states_.begin(), states_.end(), [&](const auto &s) { return s.first > seen; });
        seen = next->first;
        item = next->second;
    }
}

// Sends a full group list, then waits for groupsVersion_ to change; while it does not, the traffic
// total is compared once a second and a new list goes out if bytes moved. Each list lives on an
// arena freed right after it is written.
void CoreState::followGroups(bool mainOnly, const Alive &alive,
                             const std::function<bool(const qcore::OutboundGroupList &)> &write)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        const uint64_t seen = groupsVersion_;
        const int64_t traffic = trafficLocked();
        {
            // A list holds a dozen small allocations per outbound; on an arena they cost a
            // fraction and go at once.
            google::protobuf::Arena arena;
            auto &list = *google::protobuf::Arena::CreateMessage<qcore::OutboundGroupList>(&arena);
            groupsLocked(mainOnly, list);
            lock.unlock();
            if (!write(list))
                return;
        }
        lock.lock();
        // the outbounds' byte counters move without a change of the groups: once a second at most
        for (;;) {
            const auto until = std::chrono::steady_clock::now() + 1s;
            while (!shutdown_ && alive() && groupsVersion_ == seen && std::chrono::steady_clock::now() < until)
                changed_.wait_until(lock, std::min(until, std::chrono::steady_clock::now() + 200ms));
            if (shutdown_ || !alive())
                return;
            if (groupsVersion_ != seen || trafficLocked() != traffic)
                break;
        }
    }
}

// Sum of both directions over every carried outbound; followGroups uses only whether it changed.
int64_t CoreState::trafficLocked() const
{
    int64_t total = 0;
    if (plane_)
        for (const auto &outbound : outbounds_)
            if (const auto carried = plane_->member(outbound.tag))
                total += carried->traffic->up.load() + carried->traffic->down.load();
    return total;
}

// Starts after the newest line at the time of the call, so older history is not replayed; each
// wake sends the new lines whose level is at or above the one asked, in order. Lines that left the
// 200-line history before the reader woke are not sent.
void CoreState::followLogs(qcore::LogLevel level, const Alive &alive,
                           const std::function<bool(const qcore::LogMessage &)> &write)
{
    std::unique_lock lock(mutex_);
    uint64_t seen = logSeq_;
    for (;;) {
        if (!waitLocked(lock, alive, [&] { return logSeq_ > seen; }))
            return;
        std::vector<qcore::LogMessage> batch;
        for (const auto &[seq, line] : logs_)
            if (seq > seen && line.level() >= level)
                batch.push_back(line);
        seen = logSeq_;
        lock.unlock();
        for (const auto &line : batch)
            if (!write(line))
                return;
        lock.lock();
    }
}

// Sends system info at once and then about once a second, stopping when write fails, the reader is
// gone or the core shuts down.
void CoreState::followSystemInfo(const Alive &alive, const std::function<bool(const qcore::SystemInfo &)> &write)
{
    for (;;) {
        if (!write(systemInfo()))
            return;
        std::unique_lock lock(mutex_);
        const auto until = std::chrono::steady_clock::now() + 1s;
        while (!shutdown_ && alive() && std::chrono::steady_clock::now() < until)
            changed_.wait_until(lock, std::min(until, std::chrono::steady_clock::now() + 200ms));
        if (shutdown_ || !alive())
            return;
    }
}

} // namespace wendrake::devcore
