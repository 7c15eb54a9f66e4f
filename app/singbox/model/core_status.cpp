/*
 * Turns the core's info response into a CoreStatus and renders each status as text. fromCoreInfo
 * gives each running-type state its own alternative and sends every other state to stopped. For
 * stopped, alertOf turns the response's message type into an optional CoreAlert. TextOf is the
 * std::visit visitor behind toString, with one overload per alternative of CoreStatus::Value.
 */
#include "singbox/model/core_status.h"

#include "quorvelcore/proto/qcore.pb.h"
#include "quorvelcore/proto_enums.h"

namespace wendrake {

namespace {

std::optional<CoreAlert> alertOf(qcore::MessageType type)
{
    // EMPTY and ALREADY_STOPPED give no alert, so a stop without a fault carries only its message.
    // For example, message type CREATE_SERVICE yields stopped(createService, message).
    switch (type) {
    case qcore::EMPTY:
    case qcore::ALREADY_STOPPED:
        return std::nullopt;
    case qcore::START_COMMAND_SERVER:
        return CoreAlert::startCommandServer;
    case qcore::CREATE_SERVICE:
        return CoreAlert::createService;
    case qcore::START_SERVICE:
    case qcore::UNEXPECTED_ERROR:
    case qcore::ALREADY_STARTED:
    case qcore::INSTANCE_NOT_FOUND:
    case qcore::INSTANCE_NOT_STOPPED:
    case qcore::INSTANCE_NOT_STARTED:
        return CoreAlert::startService;
    default:
        // the configuration errors and every note not named above
        return CoreAlert::emptyConfiguration;
    }
}

struct TextOf {
    QString operator()(const CoreStatus::Stopped &s) const
    {
        // An absent alert or message prints as the word null. For example, stopped with no alert
        // and message "x" gives "CoreStatus.stopped(alert: null, message: x)".
        const QString alert = s.alert ? enumText(*s.alert) : QStringLiteral("null");
        const QString message = s.message ? *s.message : QStringLiteral("null");
        return QStringLiteral("CoreStatus.stopped(alert: %1, message: %2)").arg(alert, message);
    }
    QString operator()(const CoreStatus::Starting &) const { return QStringLiteral("CoreStatus.starting()"); }
    QString operator()(const CoreStatus::Waiting &) const { return QStringLiteral("CoreStatus.waiting()"); }
    QString operator()(const CoreStatus::NoAvailableProxies &) const
    {
        return QStringLiteral("CoreStatus.noAvailableProxies()");
    }
    QString operator()(const CoreStatus::Started &) const { return QStringLiteral("CoreStatus.started()"); }
    QString operator()(const CoreStatus::Stopping &) const { return QStringLiteral("CoreStatus.stopping()"); }
    QString operator()(const CoreStatus::HotReloading &) const { return QStringLiteral("CoreStatus.hotReloading()"); }
};

} // namespace

CoreStatus CoreStatus::fromCoreInfo(const qcore::CoreInfoResponse &response)
{
    switch (knownOrZero(response.corestate())) {
    case qcore::STARTING:
        return starting();
    case qcore::STARTED:
        return started();
    case qcore::STOPPING:
        return stopping();
    case qcore::HOT_RELOADING:
        return hotReloading();
    case qcore::WAITING:
        return waiting();
    case qcore::NO_AVAILABLE_PROXIES:
        return noAvailableProxies();
    default:
        // The message is wrapped as given, even when empty, so a stopped status built here always
        // has a message, unlike the default stopped().
        return stopped(alertOf(knownOrZero(response.messagetype())), QString::fromStdString(response.message()));
    }
}

QString CoreStatus::toString() const
{
    return std::visit(TextOf{}, m_value);
}

} // namespace wendrake
