/*
 * Maps core statuses onto connection statuses and renders a status in three ways: a translated
 * label for the user, an uppercase form, and a toString text form. fromCoreStatus maps case for
 * case, and a stopped core status carries whatever failure getCoreAlert finds in its alert. Every
 * renderer visits the seven cases with its own visitor, so adding a case requires a handler in
 * each of them.
 */
#include "features/connection/model/connection_status.h"

#include "core/localization/translations.h"

namespace wendrake {

ConnectionStatus ConnectionStatus::fromCoreStatus(const CoreStatus &status)
{
    struct Map {
        const CoreStatus &status;
        // A stopped status without an alert becomes disconnected with no failure.
        ConnectionStatus operator()(const CoreStatus::Stopped &) const { return disconnected(getCoreAlert(status)); }
        ConnectionStatus operator()(const CoreStatus::Starting &) const { return connecting(); }
        ConnectionStatus operator()(const CoreStatus::Waiting &) const { return waiting(); }
        ConnectionStatus operator()(const CoreStatus::NoAvailableProxies &) const { return noAvailableProxies(); }
        ConnectionStatus operator()(const CoreStatus::Started &) const { return connected(); }
        ConnectionStatus operator()(const CoreStatus::Stopping &) const { return disconnecting(); }
        ConnectionStatus operator()(const CoreStatus::HotReloading &) const { return hotReloading(); }
    };
    return std::visit(Map{status}, status.value());
}

QString ConnectionStatus::present(const Translations &t) const
{
    struct Label {
        const Translations &t;
        // The label does not depend on any failure the disconnected status carries.
        QString operator()(const Disconnected &) const { return t.connection.tapToConnect(); }
        QString operator()(const Connecting &) const { return t.connection.connecting(); }
        QString operator()(const Waiting &) const { return t.connection.waiting(); }
        QString operator()(const NoAvailableProxies &) const { return t.connection.noAvailableProxies(); }
        QString operator()(const Connected &) const { return t.connection.connected(); }
        QString operator()(const Disconnecting &) const { return t.connection.disconnecting(); }
        QString operator()(const HotReloading &) const { return t.connection.hotReloading(); }
    };
    return std::visit(Label{t}, m_value);
}

QString ConnectionStatus::format() const
{
    struct Format {
        QString operator()(const Disconnected &d) const
        {
            // For example, a disconnected status holding MissingPrivilege gives "CONNECTION
            // FAILURE: ConnectionFailure.missingPrivilege()".
            return d.connectionFailure ? QStringLiteral("CONNECTION FAILURE: ") + d.connectionFailure->toString()
                                       : QStringLiteral("DISCONNECTED");
        }
        QString operator()(const Connecting &) const { return QStringLiteral("CONNECTING"); }
        QString operator()(const Waiting &) const { return QStringLiteral("WAITING"); }
        QString operator()(const NoAvailableProxies &) const { return QStringLiteral("NO AVAILABLE PROXIES"); }
        QString operator()(const Connected &) const { return QStringLiteral("CONNECTED"); }
        QString operator()(const Disconnecting &) const { return QStringLiteral("DISCONNECTING"); }
        QString operator()(const HotReloading &) const { return QStringLiteral("HOT RELOADING"); }
    };
    return std::visit(Format{}, m_value);
}

QString ConnectionStatus::toString() const
{
    struct Text {
        QString operator()(const Disconnected &d) const
        {
            // A missing failure is written as null.
            return QStringLiteral("ConnectionStatus.disconnected(connectionFailure: %1)")
                .arg(d.connectionFailure ? d.connectionFailure->toString() : QStringLiteral("null"));
        }
        QString operator()(const Connecting &) const { return QStringLiteral("ConnectionStatus.connecting()"); }
        QString operator()(const Waiting &) const { return QStringLiteral("ConnectionStatus.waiting()"); }
        QString operator()(const NoAvailableProxies &) const
        {
            return QStringLiteral("ConnectionStatus.noAvailableProxies()");
        }
        QString operator()(const Connected &) const { return QStringLiteral("ConnectionStatus.connected()"); }
        QString operator()(const Disconnecting &) const { return QStringLiteral("ConnectionStatus.disconnecting()"); }
        QString operator()(const HotReloading &) const { return QStringLiteral("ConnectionStatus.hotReloading()"); }
    };
    return std::visit(Text{}, m_value);
}

} // namespace wendrake
