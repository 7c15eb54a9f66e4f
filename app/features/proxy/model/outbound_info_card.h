#pragma once

#include "core/model/enum_traits.h"
#include "quorvelcore/proto/qcore.pb.h"
#include "singbox/model/singbox_config_enum.h"

#include <QString>

#include <chrono>
#include <optional>

namespace wendrake {

// How a proxy row looks.
enum class ProxyRowState { untested, ready, connecting, reconnecting, searching, failed, registering, resting, pingFailed };
// One step of the connection path on the status card.
enum class StepStatus { connecting, connected, waiting, slow, failed };

template <> struct EnumTraits<ProxyRowState> {
    static constexpr std::string_view typeName = "ProxyRowState";
    static constexpr std::array<std::string_view, 9> names{"untested", "ready",       "connecting", "reconnecting",
                                                            "searching", "failed",     "registering", "resting",
                                                            "pingFailed"};
};
template <> struct EnumTraits<StepStatus> {
    static constexpr std::string_view typeName = "StepStatus";
    static constexpr std::array<std::string_view, 5> names{"connecting", "connected", "waiting", "slow", "failed"};
};

// A delay in 1..64999 ms is a result; 0 is not tested; anything else a failed test.
constexpr bool isValidDelay(qint64 delay)
{
    return delay >= 1 && delay <= 64999;
}

// The URL-test delay when valid; else, for an untested outbound, its sort delay when valid.
std::optional<int> usableDelay(const qcore::OutboundInfo &outbound);

// Display operations on the core's outbound.
namespace OutboundInfoCard {
// The tag without its "§…" part and without trailing white space.
QString sanitizedTag(const QString &tag);
QString name(const qcore::OutboundInfo &outbound);
QString typeWithoutStatus(const qcore::OutboundInfo &outbound);
QString nameWithDetour(const qcore::OutboundInfo &outbound);
// A fresh address, not one from the core's cache.
bool hasIp(const qcore::OutboundInfo &outbound);
ProxyRowState rowState(const qcore::OutboundInfo &outbound);
bool isInvalid(const qcore::OutboundInfo &outbound);
} // namespace OutboundInfoCard

namespace OutboundInfoSecurity {
bool isNotSecure(const qcore::OutboundInfo &outbound);
} // namespace OutboundInfoSecurity

// The active connection path: the server and, with a chain, its hop. Built anew on every change.
struct ActiveProxyCardData {
    qcore::OutboundInfo server;
    std::optional<QString> groupName;
    std::optional<qcore::OutboundInfo> hop;
    ChainStatus chainStatus = ChainStatus::off;
    ChainMode chainMode = ChainMode::warp;
    StepStatus serverStatus = StepStatus::connecting;
    std::optional<StepStatus> hopStatus;
    QString groupTag;
    bool offerFastest = false;

    // None without a first group or without an outbound in it.
    static std::optional<ActiveProxyCardData> from(const qcore::OutboundGroupList &list, ChainStatus chainStatus,
                                                   ChainMode chainMode);
    // A hop still connecting after 15 s is slow, after 60 s failed.
    ActiveProxyCardData hopWaited(std::chrono::milliseconds connectingFor) const;
};

} // namespace wendrake
