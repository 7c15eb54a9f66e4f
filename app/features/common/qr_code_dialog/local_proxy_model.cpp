#include "local_proxy_model.h"

#include "core/crash/uncaught_error_hooks.h"
#include "core/localization/l10n.h"
#include "core/utils/proxy_secret.h"
#include "features/common/qr_code_dialog/proxy_links.h"
#include "features/common/qr_code_dialog/share_config.h"
#include "features/settings/data/config_options.h"


namespace wendrake {

namespace {

QCoro::Task<void> turnPasswordOn(std::shared_ptr<PreferencesNotifier<QString>> password,
                                 std::shared_ptr<PreferencesNotifier<bool>> auth)
{
    if (password->state().isEmpty()) {
        const QString secret = generateProxySecret();
        co_await password->update(secret);
        // A refused write leaves nothing to ask for.
        if (password->state().isEmpty())
            co_return;
    }
    co_await auth->update(true);
}

} // namespace

LocalProxyModel::LocalProxyModel(QObject *parent) : QObject(parent)
{
    connect(L10n::instance(), &L10n::changed, this, &LocalProxyModel::changed);
}

QObject *LocalProxyModel::container() const
{
    return m_container.data();
}

void LocalProxyModel::setContainer(QObject *container)
{
    auto *providers = qobject_cast<ProviderContainer *>(container);
    if (providers == m_container)
        return;
    for (QObject *old : std::initializer_list<QObject *>{m_port.get(), m_auth.get(), m_password.get(), m_hide.get()})
        if (old)
            disconnect(old, nullptr, this, nullptr);
    m_container = providers;
    m_port.reset();
    m_auth.reset();
    m_password.reset();
    m_hide.reset();
    if (providers) {
        m_port = providers->read(ConfigOptions::mixedPort);
        m_auth = providers->read(ConfigOptions::localProxyAuth);
        m_password = providers->read(ConfigOptions::lanSharingPassword);
        m_hide = providers->read(ConfigOptions::hideLocalProxyOnPick);
        for (QObject *option :
             std::initializer_list<QObject *>{m_port.get(), m_auth.get(), m_password.get(), m_hide.get()})
            connect(option, SIGNAL(stateChanged()), this, SIGNAL(changed()));
    }
    emit containerChanged();
    emit changed();
}

int LocalProxyModel::port() const
{
    return m_port ? m_port->state() : 0;
}

std::optional<QString> LocalProxyModel::effectivePassword() const
{
    if (!m_auth || !m_password || !m_auth->state() || m_password->state().isEmpty())
        return std::nullopt;
    return m_password->state();
}

QString LocalProxyModel::fullLink() const
{
    return localProxyFullLink(port(), effectivePassword());
}

QString LocalProxyModel::telegramLink() const
{
    return telegramProxyLink(QStringLiteral("127.0.0.1"), port(), effectivePassword());
}

bool LocalProxyModel::dontShowAgain() const
{
    return m_hide && m_hide->state();
}

QStringList LocalProxyModel::steps() const
{
    return L10n::instance()->translations().dialogs.localProxy.steps();
}

QString LocalProxyModel::portError(const QString &text) const
{
    return proxyPortError(text, L10n::instance()->translations()).value_or(QString());
}

QString LocalProxyModel::passwordError(const QString &text) const
{
    return proxyPasswordError(text, L10n::instance()->translations()).value_or(QString());
}

void LocalProxyModel::savePort(const QString &text)
{
    if (!m_port || !portError(text).isEmpty())
        return;
    launchDetached(m_port->update(text.trimmed().toInt()));
}

void LocalProxyModel::savePassword(const QString &text)
{
    if (!m_password || !passwordError(text).isEmpty())
        return;
    launchDetached(m_password->update(text.trimmed()));
}

void LocalProxyModel::setPassword()
{
    if (m_password && m_auth)
        launchDetached(turnPasswordOn(m_password, m_auth));
}

void LocalProxyModel::removePassword()
{
    if (m_auth)
        launchDetached(m_auth->update(false));
}

QString LocalProxyModel::passwordText() const
{
    return effectivePassword().value_or(QString());
}

bool LocalProxyModel::copy(const QString &text) const
{
    return copyTextToClipboard(text);
}

bool LocalProxyModel::copyPassword() const
{
    const std::optional<QString> password = effectivePassword();
    return password && copy(*password);
}

void LocalProxyModel::toggleDontShowAgain()
{
    if (m_hide)
        launchDetached(m_hide->update(!m_hide->state()));
}

} // namespace wendrake
