#pragma once

// Named channels between the launcher and app inside one process. The launcher owns them and hands
// them to app at entry; whichever side serves a channel sets its handler, the other side invokes
// it. Header-only: the launcher includes it without linking app. GUI thread only.

#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <utility>

namespace wendrake {

inline constexpr char kSessionChannel[] = "com.quorvel.app/session";
inline constexpr char kDesktopStatusChannel[] = "com.quorvel.app/desktop_status";
// The launcher hands a later start's arguments to the running app: method "forward", the
// arguments as a string list; app answers once the links are on their stream.
inline constexpr char kSecondStartChannel[] = "com.quorvel.app/second_start";

// The answer to one call.
struct MethodResult {
    enum class Kind { success, error, notImplemented };
    Kind kind = Kind::success;
    QVariant value;
    QString errorCode;
    QString errorMessage;

    static MethodResult ok(QVariant value = {}) { return {Kind::success, std::move(value), {}, {}}; }
    static MethodResult error(QString code, QString message = {})
    {
        return {Kind::error, {}, std::move(code), std::move(message)};
    }
    static MethodResult notImplemented() { return {Kind::notImplemented, {}, {}, {}}; }
};

using MethodReply = std::function<void(const MethodResult &)>;
// Answers through `reply`, at once or later; every call is answered once.
using MethodHandler = std::function<void(const QString &method, const QVariant &arguments, const MethodReply &reply)>;

class MethodChannels {
public:
    // An empty handler stops serving the channel.
    void setHandler(const QString &channel, MethodHandler handler)
    {
        if (handler)
            m_handlers.insert(channel, std::move(handler));
        else
            m_handlers.remove(channel);
    }
    bool serves(const QString &channel) const { return m_handlers.contains(channel); }

    // Without a handler the call is answered "not implemented".
    void invoke(const QString &channel, const QString &method, const QVariant &arguments = {},
                MethodReply reply = {}) const
    {
        if (!reply)
            reply = [](const MethodResult &) {};
        const auto it = m_handlers.constFind(channel);
        if (it == m_handlers.cend()) {
            reply(MethodResult::notImplemented());
            return;
        }
        // A copy: the handler may replace itself while it runs.
        const MethodHandler handler = *it;
        handler(method, arguments, reply);
    }

private:
    QHash<QString, MethodHandler> m_handlers;
};

} // namespace wendrake
