/*
 * Collects app links from the start arguments and later deliveries into one inbox. Each link goes
 * straight to the stream controller when a listener exists and nothing waits; otherwise it is
 * queued until flush runs. links() wraps the controller's stream so that subscribing schedules a
 * flush of the queue on the next event-loop turn. myAppLinks runs the scheme registration before
 * that subscription.
 */
#include "core/deep_link/app_links.h"

#include "core/deep_link/protocol_handler.h"

#include <QTimer>

namespace wendrake {

void AppLinkInbox::takeStartArguments(const QStringList &arguments)
{
    for (const QString &link : appLinksAmong(arguments))
        deliver(link);
}

void AppLinkInbox::deliver(const QString &link)
{
    const QString text = link.trimmed();
    if (!isAppLink(text))
        return;
    // A link goes straight to the controller only when the queue is empty, which keeps arrival
    // order: a new link never overtakes older waiting ones.
    if (m_controller.hasListener() && m_waiting.isEmpty()) {
        m_controller.add(text);
        return;
    }
    m_waiting.append(text);
    if (m_controller.hasListener())
        flush();
}

Stream<QString> AppLinkInbox::links()
{
    Stream<QString> source = m_controller.stream();
    return Stream<QString>([this, source](StreamSink<QString> sink) {
        StreamSubscription subscription = source.listen(std::move(sink));
        // m_flushQueued keeps several listens within one turn from queueing more than one flush.
        if (!m_waiting.isEmpty() && !m_flushQueued) {
            m_flushQueued = true;
            // The listener is not yet fully set up inside its own listen call.
            QTimer::singleShot(0, [this] {
                m_flushQueued = false;
                flush();
            });
        }
        return subscription;
    });
}

void AppLinkInbox::flush()
{
    while (!m_waiting.isEmpty() && m_controller.hasListener())
        m_controller.add(m_waiting.takeFirst());
}

AppLinkInbox &appLinkInbox()
{
    static AppLinkInbox inbox;
    return inbox;
}

Stream<QString> myAppLinks(AppLinkInbox &inbox, std::function<void()> registerSchemes)
{
    Stream<QString> links = inbox.links();
    return Stream<QString>([links, registerSchemes](StreamSink<QString> sink) {
        if (registerSchemes)
            registerSchemes();
        return links.listen(std::move(sink));
    });
}

const StreamProvider<QString> myAppLinksProvider(QStringLiteral("myAppLinksProvider"), Lifetime::autoDispose,
                                                 [](Ref &) { return myAppLinks(appLinkInbox(), registerAppLinkSchemes); });

} // namespace wendrake
