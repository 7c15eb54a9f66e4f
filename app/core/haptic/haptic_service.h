#pragma once

#include "core/preferences/preferences_notifier.h"
#include "core/provider/provider.h"

#include <functional>
#include <memory>

namespace wendrake {

enum class HapticImpact { light, medium, heavy };

// Haptic feedback for user actions. Its state is the preference "haptic_feedback" (on when
// absent; nothing in the application writes it): impacts play only while it is on.
class HapticService : public Notifier {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ state NOTIFY stateChanged)
public:
    // Plays one impact on the platform's actuator.
    using Player = std::function<void(HapticImpact)>;

    HapticService(bool state, Player player);

    bool state() const { return m_state; }
    Q_INVOKABLE void lightImpact() { play(HapticImpact::light); }
    Q_INVOKABLE void mediumImpact() { play(HapticImpact::medium); }
    Q_INVOKABLE void heavyImpact() { play(HapticImpact::heavy); }

    // The desktop has no haptic actuator, so the platform's player does nothing; a device
    // that has one (or a test) sets its own. Takes effect for services built afterwards.
    static void setPlayer(Player player);

private:
    void play(HapticImpact impact) const;

    bool m_state;
    Player m_player;
};

// The preference "haptic_feedback", on by default.
extern const PreferencesProvider<bool> hapticFeedbackProvider;

// Kept alive; rebuilt when the preference changes.
extern const Provider<std::shared_ptr<HapticService>> hapticServiceProvider;

} // namespace wendrake
