/*
 * Backs the local-proxy view. It follows the mixed port together with the shared proxy password,
 * the authentication switch and the hide-on-pick option, and builds the localhost links from them.
 * The password is shown and put into links only while authentication is on, so switching it off
 * keeps the stored secret for later. Option writes run as detached coroutines, and the view
 * updates when the followed options emit stateChanged.
 */
#include "local_proxy_model.h"

#include "core/crash/uncaught_error_hooks.h"
#include "core/localization/l10n.h"
#include "core/utils/proxy_secret.h"
#include "features/common/qr_code_dialog/proxy_links.h"
#include "features/settings/data/config_options.h"

namespace wendrake {

namespace {

QCoro::Task<void> turnPasswordOn(std::shared_ptr<PreferencesNotifier<QString>> password,
                                 std::shared_ptr<PreferencesNotifier<bool>> auth)
{
    // An existing password is kept rather than regenerated, and authentication is switched on only
    // once a non-empty password is stored.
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

LocalProxyModel::LocalProxyModel(QObject *parent) : ProxyEndpointModel(parent) {}

void LocalProxyModel::containerSet()
{
    letGo();
    m_auth.reset();
    m_hide.reset();
    if (ProviderContainer *c = providers()) {
        m_auth = c->read(ConfigOptions::localProxyAuth);
        m_hide = c->read(ConfigOptions::hideLocalProxyOnPick);
        follow(c->read(ConfigOptions::mixedPort), {m_auth.get(), m_hide.get()});
    }
    emit changed();
}

std::optional<QString> LocalProxyModel::password() const
{
    const auto stored = storedPassword();
    if (!m_auth || !stored || !m_auth->state() || stored->state().isEmpty())
        return std::nullopt;
    return stored->state();
}

QString LocalProxyModel::fullLink() const
{
    return localProxyFullLink(port(), password());
}

QString LocalProxyModel::telegramLink() const
{
    // The Telegram link always points at loopback, matching the localhost-only full link.
    return telegramProxyLink(QStringLiteral("127.0.0.1"), port(), password());
}

bool LocalProxyModel::dontShowAgain() const
{
    return m_hide && m_hide->state();
}

QStringList LocalProxyModel::steps() const
{
    return L10n::instance()->translations().dialogs.localProxy.steps();
}

void LocalProxyModel::setPassword()
{
    if (storedPassword() && m_auth)
        launchDetached(turnPasswordOn(storedPassword(), m_auth));
}

void LocalProxyModel::removePassword()
{
    if (m_auth)
        launchDetached(m_auth->update(false));
}

void LocalProxyModel::toggleDontShowAgain()
{
    if (m_hide)
        launchDetached(m_hide->update(!m_hide->state()));
}

} // namespace wendrake
