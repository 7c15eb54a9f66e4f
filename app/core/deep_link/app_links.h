#pragma once

#include "core/provider/provider.h"
#include "core/utils/stream.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace wendrake {

// Where the program's links arrive: the links on the first start's command line and those that a
// later start hands over. Links that come while nobody listens wait for the next listener, so
// none is lost before the router is up.
class AppLinkInbox {
public:
    // Keeps the links among the arguments (other arguments are ignored).
    void takeStartArguments(const QStringList &arguments);
    // A link from the platform (a second start forwarding its argument); texts that are not links
    // of our schemes are dropped.
    void deliver(const QString &link);

    // Each waiting link, then every new one. Waiting links reach the listener on the next turn of
    // the event loop, one by one.
    Stream<QString> links();
    qsizetype waiting() const { return m_waiting.size(); }

private:
    void flush();

    QStringList m_waiting;
    StreamController<QString> m_controller;
    bool m_flushQueued = false;
};

// The process's inbox.
AppLinkInbox &appLinkInbox();

// The body of myAppLinksProvider: `registerSchemes` runs when the stream is listened to, then the
// inbox's links follow.
Stream<QString> myAppLinks(AppLinkInbox &inbox, std::function<void()> registerSchemes);

// One text per link; registers the URL schemes when first listened to. Disposed when nobody
// listens; the router keeps it.
extern const StreamProvider<QString> myAppLinksProvider;

} // namespace wendrake
