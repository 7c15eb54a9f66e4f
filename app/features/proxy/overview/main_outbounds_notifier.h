#pragma once

#include "core/logger/logger.h"
#include "core/provider/provider.h"
#include "core/utils/stream.h"
#include "features/proxy/overview/stream_following_notifier.h"
#include "quorvelcore/proto/qcore.pb.h"
#include "singbox/model/singbox_config_enum.h"

#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace wendrake {

// The active outbound of a list: the chain hop behind extra security, else the first outbound of
// the first group, else an empty outbound.
qcore::OutboundInfo activeOutboundOf(const qcore::OutboundGroupList &list, ChainStatus chainStatus);

// The core's main groups and chain hop, an empty list while the service does not run. Plays a
// haptic cue when the active outbound starts or stops answering.
class MainOutboundsNotifier : public StreamFollowingNotifier {
    Q_OBJECT
    WENDRAKE_APP_LOGGER(MainOutboundsNotifier)
public:
    using State = AsyncValue<qcore::OutboundGroupList>;

    explicit MainOutboundsNotifier(ProviderContainer &container);

    const State &state() const { return m_state; }

private:
    void rebuild() override;
    void onList(qcore::OutboundGroupList list);
    void handleConnectionHaptic(int delay);
    void setState(State state);

    State m_state;
    std::optional<bool> m_lastRunning;
    bool m_connected = false;
    int m_events = 0;
};

// Kept alive.
extern const Provider<std::shared_ptr<MainOutboundsNotifier>> mainOutboundsNotifierProvider;

} // namespace wendrake
