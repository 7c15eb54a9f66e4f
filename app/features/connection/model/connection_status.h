/*
 * Holds the single connection status shown to the user as a closed set of alternatives in a
 * std::variant. Only Disconnected carries data: an optional failure. The static factories and the
 * converting constructor build a status from one alternative. is<T>() and asDisconnected() query
 * it without exposing std::get, and equality compares both the alternative and its payload.
 */
#pragma once

#include "features/connection/model/connection_failure.h"
#include "singbox/model/core_status.h"

#include <optional>
#include <variant>

namespace wendrake {

class Translations;

// What screens, the tray and the badge show of the connection.
class ConnectionStatus {
public:
    // A disconnect with no failure is an ordinary stop. With a failure, it is what a failed
    // connect or a stopped core leaves behind.
    struct Disconnected {
        std::optional<ConnectionFailure> connectionFailure;
        bool operator==(const Disconnected &) const = default;
    };
    struct Connecting {
        bool operator==(const Connecting &) const = default;
    };
    struct Waiting {
        bool operator==(const Waiting &) const = default;
    };
    struct NoAvailableProxies {
        bool operator==(const NoAvailableProxies &) const = default;
    };
    struct Connected {
        bool operator==(const Connected &) const = default;
    };
    struct Disconnecting {
        bool operator==(const Disconnecting &) const = default;
    };
    struct HotReloading {
        bool operator==(const HotReloading &) const = default;
    };
    using Value =
        std::variant<Disconnected, Connecting, Waiting, NoAvailableProxies, Connected, Disconnecting, HotReloading>;

    ConnectionStatus() = default; // disconnected, no failure
    // The constructor is implicit and limited to types the variant accepts, so the factories below
    // can return a bare alternative such as Connecting{}.
    template <typename Variant>
    requires std::is_constructible_v<Value, Variant> ConnectionStatus(Variant variant) : m_value(std::move(variant)) {}

    static ConnectionStatus disconnected(std::optional<ConnectionFailure> failure = std::nullopt)
    {
        return Disconnected{std::move(failure)};
    }
    static ConnectionStatus connecting() { return Connecting{}; }
    static ConnectionStatus waiting() { return Waiting{}; }
    static ConnectionStatus noAvailableProxies() { return NoAvailableProxies{}; }
    static ConnectionStatus connected() { return Connected{}; }
    static ConnectionStatus disconnecting() { return Disconnecting{}; }
    static ConnectionStatus hotReloading() { return HotReloading{}; }

    // A stopped core becomes disconnected with the failure its alert carries.
    static ConnectionStatus fromCoreStatus(const CoreStatus &status);

    const Value &value() const { return m_value; }
    template <typename T> bool is() const { return std::holds_alternative<T>(m_value); }
    // Null unless the status is Disconnected, so callers can test the state and read the failure
    // in one step.
    const Disconnected *asDisconnected() const { return std::get_if<Disconnected>(&m_value); }

    // The status label ("Connected").
    QString present(const Translations &t) const;
    // The upper-case form of log lines ("CONNECTION FAILURE: ConnectionFailure.missingPrivilege()").
    QString format() const;
    // "ConnectionStatus.disconnected(connectionFailure: null)"
    QString toString() const;

    // Two Disconnected statuses differ when their failures differ, so a new failure still counts
    // as a change.
    bool operator==(const ConnectionStatus &) const = default;

private:
    Value m_value;
};

} // namespace wendrake
