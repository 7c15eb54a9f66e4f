/*
 * Maps a connection state to one of the button's nine looks, its tap action, its failure and its
 * style. `tovrelLookOf` and `tovrelTapOf` read the same state but answer different questions. An
 * error after loading is the failed look and a connect tap, and a disconnected status carrying a
 * failure is also the failed look. A state with no value gives the loading look and no tap.
 * `tovrelStyleOf` gives each look's catalogue keys and drawing values, and `tovrelLookName` gives
 * the name QML uses, indexed by the enum value.
 */
#include "features/home/widget/tovrel_look.h"

namespace wendrake {

namespace {
const QColor kAmber = QColor::fromRgba(0xFFD9A93A);
const QColor kGrey = QColor::fromRgba(0xFF6F727E);

bool disconnectedWithFailure(const ConnectionStatus &status)
{
    const auto *down = status.asDisconnected();
    return down && down->connectionFailure.has_value();
}
} // namespace

bool TovrelLookX::isBusy(TovrelLook look)
{
    return look == TovrelLook::connecting || look == TovrelLook::waiting || look == TovrelLook::disconnecting ||
           look == TovrelLook::hotReloading;
}

bool TovrelLookX::isDark(TovrelLook look)
{
    return !isLive(look);
}

TovrelLook tovrelLookOf(const ConnectionState &state)
{
    // An error counts only once loading has ended; while loading, the look comes from whatever
    // value is present.
    if (!state.isLoading() && state.hasError())
        return TovrelLook::failed;
    if (!state.value())
        return TovrelLook::loading;
    const ConnectionStatus &status = *state.value();
    // This is checked before the visit, so a disconnect that carries a failure shows as failed
    // rather than disconnected.
    if (disconnectedWithFailure(status))
        return TovrelLook::failed;
    // Any status not named below, including `Disconnected`, maps to the disconnected look.
    return std::visit(
        [](const auto &s) {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, ConnectionStatus::HotReloading>)
                return TovrelLook::hotReloading;
            else if constexpr (std::is_same_v<S, ConnectionStatus::Disconnecting>)
                return TovrelLook::disconnecting;
            else if constexpr (std::is_same_v<S, ConnectionStatus::Connected>)
                return TovrelLook::connected;
            else if constexpr (std::is_same_v<S, ConnectionStatus::NoAvailableProxies>)
                return TovrelLook::noProxies;
            else if constexpr (std::is_same_v<S, ConnectionStatus::Waiting>)
                return TovrelLook::waiting;
            else if constexpr (std::is_same_v<S, ConnectionStatus::Connecting>)
                return TovrelLook::connecting;
            else
                return TovrelLook::disconnected;
        },
        status.value());
}

std::optional<ConnectionFailure> tovrelFailureOf(const ConnectionState &state)
{
    // The same loading rule as in `tovrelLookOf` applies, and an error takes precedence over a
    // failure stored in the value.
    if (!state.isLoading() && state.error())
        return *state.error();
    if (state.value())
        if (const auto *down = state.value()->asDisconnected())
            return down->connectionFailure;
    return std::nullopt;
}

TovrelTap tovrelTapOf(const ConnectionState &state)
{
    // While loading, the button takes no tap even if a value is present.
    if (state.isLoading())
        return TovrelTap::none;
    if (state.hasError())
        return TovrelTap::connect;
    if (!state.value())
        return TovrelTap::none;
    const ConnectionStatus &status = *state.value();
    // A disconnect with a failure also taps connect, which retries.
    if (status.is<ConnectionStatus::Disconnected>())
        return TovrelTap::connect;
    if (status.is<ConnectionStatus::Disconnecting>())
        return TovrelTap::none;
    // The remaining statuses, such as connected, connecting or waiting, stop on a tap.
    return TovrelTap::stop;
}

TovrelLookStyle tovrelStyleOf(TovrelLook look)
{
    // A transparent spinner makes `spinning()` false, since it tests the colour's alpha.
    const QColor none = Qt::transparent;
    switch (look) {
    case TovrelLook::loading:
        return {QString(), QString(), none, false, false, 0.55};
    case TovrelLook::disconnected:
        return {QStringLiteral("pages.home.off"), QStringLiteral("pages.home.tapToProtect"), none, false, false, 0.55};
    case TovrelLook::connecting:
        return {QStringLiteral("connection.connecting"), QString(), kAmber, false, false, 0.8};
    case TovrelLook::waiting:
        return {QStringLiteral("connection.waiting"), QString(), kAmber, false, false, 0.8};
    case TovrelLook::noProxies:
        return {QStringLiteral("connection.noAvailableProxies"), QString(), none, true, false, 0.55};
    case TovrelLook::connected:
        return {QStringLiteral("pages.home.protected"), QString(), none, false, true, 1.0};
    case TovrelLook::hotReloading:
        return {QStringLiteral("connection.hotReloading"), QString(), kAmber, false, true, 1.0};
    case TovrelLook::disconnecting:
        return {QStringLiteral("connection.disconnecting"), QString(), kGrey, false, false, 0.8};
    case TovrelLook::failed:
        // The model adds the error-details text to this hint when a failure can be found.
        return {QStringLiteral("connection.failed"), QStringLiteral("connection.tapToRetry"), none, true, false, 0.55};
    }
    // This is reached only for a value outside the enum's cases, and it returns a default-built
    // style.
    return {};
}

QString tovrelLookName(TovrelLook look)
{
    static const char *const names[] = {"loading",   "disconnected", "connecting",    "waiting", "noProxies",
                                        "connected", "hotReloading", "disconnecting", "failed"};
    // The names are indexed by enum value, so their order follows the enum's declaration, which is
    // the same order `setLookName` walks from 0 to `failed`.
    return QString::fromLatin1(names[static_cast<int>(look)]);
}

} // namespace wendrake
