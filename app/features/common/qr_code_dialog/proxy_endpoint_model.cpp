/*
 * Holds what the local and LAN proxy models share: the port option, the shared password option and
 * the option objects whose stateChanged is forwarded as changed. Subclasses call letGo and then
 * follow from containerSet. follow needs a bound container, because it reads the password option
 * from it. Saves check the text with the same functions that give the editors their error
 * messages, then write asynchronously.
 */
#include "proxy_endpoint_model.h"

#include "core/crash/uncaught_error_hooks.h"
#include "core/localization/l10n.h"
#include "features/common/qr_code_dialog/proxy_links.h"
#include "features/common/qr_code_dialog/share_config.h"
#include "features/settings/data/config_options.h"

namespace wendrake {

ProxyEndpointModel::ProxyEndpointModel(QObject *parent) : ContainerModel(parent)
{
    // A language change re-emits changed, so translated texts such as steps and error messages are
    // read again.
    connect(L10n::instance(), &L10n::changed, this, &ProxyEndpointModel::changed);
}

void ProxyEndpointModel::letGo()
{
    for (QObject *old : m_followed)
        disconnect(old, nullptr, this, nullptr);
    m_followed.clear();
    m_port.reset();
    m_password.reset();
}

void ProxyEndpointModel::follow(std::shared_ptr<PreferencesNotifier<int>> port, std::initializer_list<QObject *> more)
{
    m_port = std::move(port);
    m_password = providers()->read(ConfigOptions::lanSharingPassword);
    m_followed = {m_port.get(), m_password.get()};
    m_followed.insert(m_followed.end(), more.begin(), more.end());
    // The string-based connect lets every followed option, whatever its notifier type, reach the
    // one changed signal.
    for (QObject *option : m_followed)
        connect(option, SIGNAL(stateChanged()), this, SIGNAL(changed()));
}

int ProxyEndpointModel::port() const
{
    // Port 0 is returned while no container is bound.
    return m_port ? m_port->state() : 0;
}

QString ProxyEndpointModel::portError(const QString &text) const
{
    return proxyPortError(text, L10n::instance()->translations()).value_or(QString());
}

QString ProxyEndpointModel::passwordError(const QString &text) const
{
    return proxyPasswordError(text, L10n::instance()->translations()).value_or(QString());
}

void ProxyEndpointModel::savePort(const QString &text)
{
    if (m_port && portError(text).isEmpty())
        launchDetached(m_port->update(text.trimmed().toInt()));
}

void ProxyEndpointModel::savePassword(const QString &text)
{
    if (m_password && passwordError(text).isEmpty())
        launchDetached(m_password->update(text.trimmed()));
}

QString ProxyEndpointModel::passwordText() const
{
    return password().value_or(QString());
}

bool ProxyEndpointModel::copy(const QString &text) const
{
    return copyTextToClipboard(text);
}

bool ProxyEndpointModel::copyPassword() const
{
    const std::optional<QString> p = password();
    return p && copy(*p);
}

} // namespace wendrake
