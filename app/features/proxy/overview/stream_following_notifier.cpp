/*
 * Holds the shared retry timings and the retry and coalescing steps of StreamFollowingNotifier. A
 * change of any input queues one rebuild on the event loop, the retry timer runs one rebuild after
 * a pause that doubles up to longestRetry, and endSubscription raises the generation so callbacks
 * of an ended stream can tell they are stale.
 */
#include "features/proxy/overview/stream_following_notifier.h"

namespace wendrake {

const Provider<ProxiesTimings> proxiesTimingsProvider(QStringLiteral("proxiesTimingsProvider"), Lifetime::keepAlive,
                                                      [](Ref &) { return ProxiesTimings{}; });

QString durationText(std::chrono::milliseconds duration)
{
    const qint64 ms = duration.count();
    // E.g. 3 723 004 ms give "1:02:03.004000"; the last field is microseconds, hence the times
    // 1000.
    return QStringLiteral("%1:%2:%3.%4")
        .arg(ms / 3'600'000)
        .arg((ms / 60'000) % 60, 2, 10, QLatin1Char('0'))
        .arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'))
        .arg((ms % 1000) * 1000, 6, 10, QLatin1Char('0'));
}

StreamFollowingNotifier::StreamFollowingNotifier(ProviderContainer &container)
    : m_container(&container), m_timings(container.read(proxiesTimingsProvider)), m_retryDelay(m_timings.firstRetry)
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] { rebuild(); });
}

quint64 StreamFollowingNotifier::endSubscription()
{
    m_subscription.cancel();
    m_retry.stop();
    return ++m_generation;
}

void StreamFollowingNotifier::retryLater(const Logger &log, const QString &what)
{
    if (!m_container)
        return; // the program is ending
    log.debug(QStringLiteral("%1, resubscribing in %2").arg(what, durationText(m_retryDelay)));
    m_retry.start(m_retryDelay);
    // With the default timings the pauses run 2, 4, 8, 16, then 30 seconds each time until
    // resetRetry.
    m_retryDelay = std::min(m_retryDelay * 2, m_timings.longestRetry);
}

void StreamFollowingNotifier::scheduleRebuild()
{
    // A burst of input changes before the event loop runs gives one rebuild.
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_rebuildQueued = false;
            rebuild();
        },
        Qt::QueuedConnection);
}

} // namespace wendrake
