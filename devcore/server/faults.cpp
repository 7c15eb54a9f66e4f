/*
 * Turns the test switches and the delay-stream setting from environment text into plain structs.
 * Faults::parse splits a comma-separated list into name or name:value items and sets the matching
 * field. DelayStream::parse reads a single interval:share pair. Both read their numbers through
 * `number`, which never throws and never yields a negative.
 */
#include "server/faults.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace wendrake::devcore {
namespace {

int number(const std::string &text)
{
    // stoi reads leading digits, so "250ms" gives 250. Text with no number, or a number outside
    // int range, throws and gives 0; negatives are clamped to 0.
    try {
        return std::max(0, std::stoi(text));
    } catch (...) {
        return 0;
    }
}

} // namespace

Faults Faults::parse(const std::string &text)
{
    Faults faults;
    std::istringstream in(text);
    std::string item;
    // Names are compared exactly as written, with no trimming, so an item preceded by a space
    // matches nothing. Unknown names are ignored and a later item overrides an earlier one. For
    // example, "in-use:2,panic" gives inUseStarts 2 and panic true.
    while (std::getline(in, item, ',')) {
        const auto colon = item.find(':');
        const std::string name = item.substr(0, colon);
        const std::string value = colon == std::string::npos ? std::string() : item.substr(colon + 1);
        // A bare "in-use" means 1; "in-use:0" or "in-use:x" gives 0, which leaves it off.
        if (name == "in-use")
            faults.inUseStarts = value.empty() ? 1 : number(value);
        else if (name == "exit-before-ready")
            faults.exitBeforeReady = true;
        else if (name == "panic")
            faults.panic = true;
        else if (name == "slow-start")
            faults.slowStartMs = number(value);
        else if (name == "slow-core")
            faults.slowCoreMs = number(value);
        else if (name == "start-fails")
            faults.startFails = true;
        else if (name == "start-fails-quietly")
            faults.startFailsQuietly = true;
        else if (name == "not-stopped")
            faults.notStoppedStarts = value.empty() ? 1 : number(value);
        else if (name == "stops-unstarted")
            faults.stopsUnstarted = true;
        else if (name == "start-hangs")
            faults.startHangs = true;
        else if (name == "state-stream-drops")
            faults.stateStreamDrops = true;
        else if (name == "out-of-order")
            faults.outOfOrder = true;
        else if (name == "cli-hangs")
            faults.cliHangs = true;
        else if (name == "proxy-refused")
            faults.proxyRefused = true;
        else if (name == "not-admin")
            faults.notAdmin = true;
        else if (name == "clear-fails")
            faults.clearFails = true;
    }
    return faults;
}

Faults Faults::fromEnvironment()
{
    // When the variable is unset, the text is empty and every switch keeps its default.
    const char *text = std::getenv("DEVCORE_FAULTS");
    return parse(text ? text : "");
}

DelayStream DelayStream::parse(const std::string &text)
{
    const auto colon = text.find(':');
    if (colon == std::string::npos)
        return {};
    // For "500:2000" the interval is 500 ms and the share is capped at 1000, meaning every member
    // each round. "0:100", "500:0" and text without a colon all give the default, which on()
    // reports as off.
    DelayStream stream{number(text.substr(0, colon)), std::min(1000, number(text.substr(colon + 1)))};
    return stream.on() ? stream : DelayStream{};
}

DelayStream DelayStream::fromEnvironment()
{
    const char *text = std::getenv("DEVCORE_DELAY_STREAM");
    return parse(text ? text : "");
}

} // namespace wendrake::devcore
