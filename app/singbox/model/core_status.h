/*
 * Models the core's run state as a variant of seven alternatives, of which only Stopped carries
 * data: an optional alert and an optional message. Named factories build each state, and a
 * templated constructor accepts any single alternative directly. value, is and asStopped let
 * callers inspect the current state. Defaulted equality compares the alternative and its contents,
 * so two stopped states differ when their alert or message differ.
 */
#pragma once

#include "core/model/enum_traits.h"

#include <QString>

#include <optional>
#include <type_traits>
#include <variant>

namespace qcore {
class CoreInfoResponse;
}

namespace wendrake {

// Why the core stopped on its own. Positions carry no meaning.
enum class CoreAlert {
    alreadyStarted,
    createService,
    emptyConfiguration,
    requestNotificationPermission,
    requestVPNPermission,
    startCommandServer,
    startFailed,
    startService,
};

// The names follow the enumerators one for one in declaration order, and the array size of eight
// equals the enumerator count.
template <> struct EnumTraits<CoreAlert> {
    static constexpr std::string_view typeName = "CoreAlert";
    static constexpr std::array<std::string_view, 8> names{
        "alreadyStarted",       "createService",      "emptyConfiguration", "requestNotificationPermission",
        "requestVPNPermission", "startCommandServer", "startFailed",        "startService"};
};

// The run state of the outside core as the core link sees it.
class CoreStatus {
public:
    struct Stopped {
        std::optional<CoreAlert> alert;
        std::optional<QString> message;
        bool operator==(const Stopped &) const = default;
    };
    struct Starting {
        bool operator==(const Starting &) const = default;
    };
    struct Waiting {
        bool operator==(const Waiting &) const = default;
    };
    struct NoAvailableProxies {
        bool operator==(const NoAvailableProxies &) const = default;
    };
    struct Started {
        bool operator==(const Started &) const = default;
    };
    struct Stopping {
        bool operator==(const Stopping &) const = default;
    };
    struct HotReloading {
        bool operator==(const HotReloading &) const = default;
    };
    using Value = std::variant<Stopped, Starting, Waiting, NoAvailableProxies, Started, Stopping, HotReloading>;

    CoreStatus() = default; // plain stopped
    CoreStatus(Value value) : m_value(std::move(value)) {}
    // Lets a bare alternative such as Started{} become a CoreStatus in one step. Going through the
    // Value constructor would need two user-defined conversions, which the factories' return
    // statements could not use.
    template <typename Variant>
    requires std::is_constructible_v<Value, Variant> CoreStatus(Variant variant) : m_value(std::move(variant)) {}

    static CoreStatus stopped(std::optional<CoreAlert> alert = std::nullopt,
                              std::optional<QString> message = std::nullopt)
    {
        return Stopped{alert, std::move(message)};
    }
    static CoreStatus starting() { return Starting{}; }
    static CoreStatus waiting() { return Waiting{}; }
    static CoreStatus noAvailableProxies() { return NoAvailableProxies{}; }
    static CoreStatus started() { return Started{}; }
    static CoreStatus stopping() { return Stopping{}; }
    static CoreStatus hotReloading() { return HotReloading{}; }

    // A state number the core's table lacks reads as STOPPED, as every unknown
    // enumeration number does, so this never throws.
    static CoreStatus fromCoreInfo(const qcore::CoreInfoResponse &response);

    const Value &value() const { return m_value; }
    template <typename T> bool is() const { return std::holds_alternative<T>(m_value); }
    // Returns null for every state other than Stopped; this is how callers reach the alert and
    // message.
    const Stopped *asStopped() const { return std::get_if<Stopped>(&m_value); }

    // "CoreStatus.stopped(alert: CoreAlert.startService, message: null)", "CoreStatus.started()".
    QString toString() const;

    bool operator==(const CoreStatus &) const = default;

private:
    // Default construction picks Value's first alternative, which is why Stopped must stay first
    // in the variant.
    Value m_value;
};

} // namespace wendrake
