#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

namespace wendrake::devcore {

// The time a TCP connection to host:port takes to open, or why it did not
// open within `limit`.
std::expected<std::chrono::milliseconds, std::string> probeTcp(const std::string &host, uint32_t port,
                                                               std::chrono::milliseconds limit);

} // namespace wendrake::devcore
