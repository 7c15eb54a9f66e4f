#pragma once

#include "core/provider/provider.h"
#include "quorvelcore/proto/qcore.pb.h"

#include <chrono>
#include <memory>

namespace wendrake {

// Pauses of the statistics stream; tests shorten them.
struct StatsTimings {
    std::chrono::milliseconds firstRetry{2'000};
    std::chrono::milliseconds longestRetry{30'000};
    std::chrono::milliseconds keepAfterLastListener{10'000};
    bool operator==(const StatsTimings &) const = default;
};
extern const Provider<StatsTimings> statsTimingsProvider;

// The latest counters while the core runs, one all-zero value while it does not. A stream that
// ends is followed again after a pause that doubles up to the longest one, and falls back once
// a subscription delivered two values.
extern const StreamProvider<qcore::SystemInfo> statsNotifierProvider;

} // namespace wendrake
