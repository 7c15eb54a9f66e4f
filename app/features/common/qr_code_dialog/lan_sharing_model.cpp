/*
 * Backs the QML view for sharing the proxy with other devices, and the proxy dialog's frame.
 * LanSharingModel binds to a container in containerSet: it drops earlier bindings, follows the LAN
 * port, password and allow options, and starts an address lookup. Each lookup result or option
 * change emits changed, so QML re-reads every property. Option writes run as detached coroutines,
 * so values change only when the option notifiers report the new state. ProxyDialogModel only
 * follows the service mode option.
 */
#include "lan_sharing_model.h"

#include "core/crash/uncaught_error_hooks.h"
#include "core/localization/l10n.h"
#include "core/utils/proxy_secret.h"
#include "features/common/qr_code_dialog/lan_address.h"
#include "features/common/qr_code_dialog/proxy_links.h"
#include "features/settings/data/config_options.h"
#include "quorvelcore/facade/quorvel_core_service_provider.h"

#include <QPointer>

namespace wendrake {

namespace {

QCoro::Task<void> storeNewSecret(std::shared_ptr<PreferencesNotifier<QString>> password)
{
    co_await password->update(generateProxySecret());
}

QCoro::Task<void> shareWithLogin(std::shared_ptr<PreferencesNotifier<QString>> password,
                                 std::shared_ptr<PreferencesNotifier<bool>> allow)
{
    // An existing password is reused; a new secret is generated only when none is stored, so
    // turning sharing on never replaces the user's password.
    if (password->state().isEmpty()) {
        co_await password->update(generateProxySecret());
        // Without a stored password sharing stays off.
        if (password->state().isEmpty())
            co_return;
    }
    co_await allow->update(true);
}

// The model may be destroyed before the lookup ends; the QPointer is then null and `done`, which
// captures the raw model pointer, is skipped.
QCoro::Task<void> lookUpInto(QPointer<LanSharingModel> model, std::shared_ptr<QuorvelCoreService> core,
                             std::chrono::milliseconds limit, std::function<void(std::optional<QHostAddress>)> done)
{
    const std::optional<QHostAddress> found = co_await findLanIp(std::move(core), limit);
    if (model)
        done(found);
}

} // namespace

LanSharingModel::LanSharingModel(QObject *parent) : ProxyEndpointModel(parent) {}

void LanSharingModel::containerSet()
{
    // The previous container's options are disconnected first, so a container swap does not leave
    // the old options' signals connected to this model.
    letGo();
    m_allow.reset();
    if (ProviderContainer *c = providers()) {
        m_allow = c->read(ConfigOptions::allowConnectionFromLan);
        follow(c->read(ConfigOptions::lanSharingPort), {m_allow.get()});
        lookUp();
    }
    emit changed();
}

void LanSharingModel::lookUp()
{
    ProviderContainer *c = providers();
    m_searching = true;
    m_address.reset();
    // Each lookup takes a new number, and a stale result is dropped. For example, if lookup 1
    // answers after containerSet has started lookup 2, its result is ignored and only the newest
    // answer is shown.
    const int lookup = ++m_lookup;
    auto done = [this, lookup](std::optional<QHostAddress> found) {
        if (lookup != m_lookup)
            return;
        m_searching = false;
        m_address = found;
        emit changed();
    };
    launchDetached(lookUpInto(QPointer<LanSharingModel>(this), c->read(quorvelCoreServiceProvider),
                              c->read(lanAddressLookupLimitProvider), std::move(done)));
}

QString LanSharingModel::addressText() const
{
    if (m_searching)
        return QString();
    // After a lookup that found nothing, the view shows the loopback address while host stays
    // empty, so no link or QR payload is built.
    return m_address ? m_address->toString() : QStringLiteral("127.0.0.1");
}

QString LanSharingModel::host() const
{
    if (m_searching || !m_address || m_address->isLoopback())
        return QString();
    return m_address->toString();
}

std::optional<QString> LanSharingModel::password() const
{
    const auto stored = storedPassword();
    if (!stored || stored->state().isEmpty())
        return std::nullopt;
    return stored->state();
}

bool LanSharingModel::sharing() const
{
    return m_allow && m_allow->state();
}

QString LanSharingModel::qrPayload() const
{
    const QString h = host();
    // Every link getter returns empty while no reachable host is known, rather than building a
    // link around loopback.
    return h.isEmpty() ? QString() : lanProxyQrPayload(h, port(), password());
}

QString LanSharingModel::fullLink() const
{
    const QString h = host();
    return h.isEmpty() ? QString() : lanProxyFullLink(h, port(), password());
}

QString LanSharingModel::telegramLink() const
{
    const QString h = host();
    return h.isEmpty() ? QString() : telegramProxyLink(h, port(), password());
}

void LanSharingModel::setPassword()
{
    if (storedPassword())
        launchDetached(storeNewSecret(storedPassword()));
}

void LanSharingModel::turnOn()
{
    if (storedPassword() && m_allow)
        launchDetached(shareWithLogin(storedPassword(), m_allow));
}

ProxyDialogModel::ProxyDialogModel(QObject *parent) : ContainerModel(parent) {}

void ProxyDialogModel::containerSet()
{
    if (m_mode)
        disconnect(m_mode.get(), nullptr, this, nullptr);
    m_mode.reset();
    if (ProviderContainer *c = providers()) {
        m_mode = c->read(ConfigOptions::serviceMode);
        connect(m_mode.get(), &Notifier::stateChanged, this, &ProxyDialogModel::changed);
    }
    emit changed();
}

bool ProxyDialogModel::lanOnly() const
{
    // True only in TUN and router mode; false while no container is bound.
    return m_mode && (m_mode->state() == ServiceMode::tun || m_mode->state() == ServiceMode::router);
}

} // namespace wendrake
