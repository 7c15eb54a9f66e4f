#pragma once

#include "core/logger/logger.h"
#include "core/provider/provider.h"
#include "core/utils/stream.h"

#include <QPointer>
#include <QTimer>

#include <chrono>

namespace wendrake {

// Pauses of the proxy streams; tests shorten them.
struct ProxiesTimings {
    std::chrono::milliseconds firstRetry{2'000};
    std::chrono::milliseconds longestRetry{30'000};
    std::chrono::milliseconds keepAfterLastListener{15'000};
    bool operator==(const ProxiesTimings &) const = default;
};
extern const Provider<ProxiesTimings> proxiesTimingsProvider;

// A pause as "0:00:02.000000".
QString durationText(std::chrono::milliseconds duration);

// A notifier that follows one stream of the core: it subscribes anew (rebuild) whenever an input
// changes, and after the stream ended once a pause has passed that doubles up to the longest.
// What it keeps between subscriptions lives in the notifier, so rebuilds do not lose it.
class StreamFollowingNotifier : public Notifier {
public:
    ~StreamFollowingNotifier() override { m_subscription.cancel(); }

protected:
    explicit StreamFollowingNotifier(ProviderContainer &container);

    // Ends the current subscription; the previous one's callbacks then see a stale generation.
    virtual void rebuild() = 0;
    template <AnyProvider P> void rebuildOn(const P &provider)
    {
        m_inputs.push_back(m_container->listen(provider, [this](const auto &, const auto &) { scheduleRebuild(); }));
    }
    // Ends the subscription and the retry; gives the generation of the next one.
    quint64 endSubscription();
    bool current(quint64 generation) const { return m_generation == generation; }
    void resetRetry() { m_retryDelay = m_timings.firstRetry; }
    // Logs "<what>, resubscribing in <pause>" and plans the next rebuild.
    void retryLater(const Logger &log, const QString &what);

    QPointer<ProviderContainer> m_container;
    ProxiesTimings m_timings;
    StreamSubscription m_subscription;

private:
    void scheduleRebuild();

    std::vector<Subscription> m_inputs;
    QTimer m_retry;
    std::chrono::milliseconds m_retryDelay;
    bool m_rebuildQueued = false;
    quint64 m_generation = 0;
};

} // namespace wendrake
