#pragma once

// The argument rules of the status channel, over any value type: `Arguments` answers whether the
// call's arguments are a map and what a key holds as a string or a bool (none when absent or of
// another type). Both launchers fill it from their own codec's values.

#include <optional>
#include <string>
#include <string_view>

namespace wendrake::launcher {

struct StatusCallDecision {
    bool implemented = false;
    // The state to show when implemented; "none" for every missing or ill-typed argument.
    std::string state = "none";
};

template <typename Arguments>
StatusCallDecision decideStatusCall(std::string_view method, const Arguments &arguments)
{
    StatusCallDecision decision;
    if (method != "setStatus" && method != "setConnected")
        return decision;
    decision.implemented = true;
    if (!arguments.isMap())
        return decision;
    if (method == "setStatus") {
        if (const std::optional<std::string> status = arguments.stringAt("status"))
            decision.state = *status;
    } else if (const std::optional<bool> connected = arguments.boolAt("connected")) {
        decision.state = *connected ? "ok" : "none";
    }
    return decision;
}

} // namespace wendrake::launcher
