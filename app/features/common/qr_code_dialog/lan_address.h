#pragma once

#include "core/provider/provider.h"

#include <QHostAddress>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace wendrake {

class QuorvelCoreService;

// How long the LAN address lookup waits for the core: 10 s; tests shorten it.
extern const Provider<std::chrono::milliseconds> lanAddressLookupLimitProvider;

// The core's answer read as an address: none when it is not one, or when it is the unspecified
// address, which no other device can reach.
std::optional<QHostAddress> parseLanAddress(const QString &text);

// This computer's LAN address as the core reports it; none on a failure, an unreadable answer or
// no answer within `limit`.
QCoro::Task<std::optional<QHostAddress>> findLanIp(std::shared_ptr<QuorvelCoreService> core,
                                                    std::chrono::milliseconds limit);

} // namespace wendrake
