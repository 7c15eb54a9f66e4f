#pragma once

#include "core/model/enum_traits.h"

namespace wendrake {

// The core's log levels, written by name. Positions 0 and 1 mean the core's debug mode.
enum class LogLevel { trace, debug, info, warn, error, fatal, panic };

template <> struct EnumTraits<LogLevel> {
    static constexpr std::string_view typeName = "LogLevel";
    static constexpr std::array<std::string_view, 7> names{"trace", "debug", "info", "warn", "error", "fatal", "panic"};
};

} // namespace wendrake
