/*
 * Keeps one process-wide player, a no-op until setPlayer replaces it, and builds each
 * HapticService from the current preference and a copy of that player. The provider watches the
 * preference, so a change rebuilds the service with the new state.
 */
#include "core/haptic/haptic_service.h"

namespace wendrake {

const PreferencesProvider<bool> hapticFeedbackProvider =
    PreferencesNotifier<bool>::create(QStringLiteral("haptic_feedback"), true);

namespace {

HapticService::Player &currentPlayer()
{
    // A function-local static is initialised on first use, so it exists before any provider builds
    // a service.
    static HapticService::Player player = [](HapticImpact) {};
    return player;
}

} // namespace

HapticService::HapticService(bool state, Player player) : m_state(state), m_player(std::move(player))
{
}

void HapticService::setPlayer(Player player)
{
    // An empty player is replaced by a no-op, so the stored one is never empty.
    currentPlayer() = player ? std::move(player) : Player([](HapticImpact) {});
}

void HapticService::play(HapticImpact impact) const
{
    if (m_state && m_player)
        m_player(impact);
}

const Provider<std::shared_ptr<HapticService>>
    hapticServiceProvider(QStringLiteral("hapticServiceProvider"), Lifetime::keepAlive, [](Ref &ref) {
        // The player is copied at build time, which is why setPlayer affects only services built
        // afterwards.
        return makeNotifier<HapticService>(ref.watch(hapticFeedbackProvider)->state(), currentPlayer());
    });

} // namespace wendrake
