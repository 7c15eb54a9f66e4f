/*
 * Turns the main outbounds list and the chain settings into two keep-alive notifiers.
 * ActiveProxyNotifier holds the active outbound and offers three commands: a throttled delay test,
 * a switch of a group, and an upload test. ActiveProxyCard holds the status card's data and times
 * how long a connecting hop has waited. Both rebuild from scratch whenever any input they listen
 * to changes. Both reach providers through a QPointer to the container, and the commands check
 * themselves and the container again after each await. Each command fires a light haptic, calls
 * the proxy repository, and turns a failed result into a log line and an error toast.
 */
#include "features/proxy/active/active_proxy_notifier.h"

#include "core/haptic/haptic_service.h"
#include "core/localization/l10n.h"
#include "core/notification/in_app_notification_provider.h"
#include "core/model/enum_traits.h"
#include "features/proxy/data/proxy_repository.h"
#include "features/proxy/overview/main_outbounds_notifier.h"
#include "features/proxy/overview/proxies_sorting.h"
#include "features/settings/data/config_options.h"

namespace wendrake {

using namespace std::chrono_literals;

// Kept alive for the program's life. Its value is read by each notifier once, when that notifier
// is built, so swapping the clocks only affects notifiers made afterwards.
const Provider<ActiveProxyClocks> activeProxyClocksProvider(QStringLiteral("activeProxyClocksProvider"),
                                                            Lifetime::keepAlive,
                                                            [](Ref &) { return ActiveProxyClocks(); });

namespace {

// Takes a QPointer so a container destroyed before the coroutine runs ends it quietly. With no
// haptic service, nothing happens.
QCoro::Task<void> lightImpactOf(QPointer<ProviderContainer> container)
{
    if (!container)
        co_return;
    if (auto haptic = container->read(hapticServiceProvider))
        haptic->lightImpact();
    co_return;
}

} // namespace

// The throttler's steady clock comes from the clocks provider, which lets tests drive the 1 s
// window.
ActiveProxyNotifier::ActiveProxyNotifier(ProviderContainer &container)
    : m_container(&container), m_throttler(1s, container.read(activeProxyClocksProvider).steady)
{
    // Both inputs ignore the values they are handed and rebuild from a fresh read. The first
    // rebuild gives the state a value before any input changes.
    const auto again = [this](const auto &, const auto &) { rebuild(); };
    m_inputs.push_back(container.listen(mainOutboundsNotifierProvider, again));
    m_inputs.push_back(container.listen(ConfigOptions::chainStatus, again));
    rebuild();
}

void ActiveProxyNotifier::rebuild()
{
    if (!m_container)
        return;
    // Read in place: the list carries every outbound of the selector.
    const auto main = m_container->read(mainOutboundsNotifierProvider);
    const auto &list = main->state();
    const ChainStatus chain = m_container->read(ConfigOptions::chainStatus)->state();
    // An error wins over everything. Data is published only when a value exists and no load is in
    // flight, so a refresh still carrying an old value shows as loading.
    if (list.hasError())
        m_state = State::error(*list.error());
    else if (const auto &value = list.value(); value && !list.isLoading())
        m_state = State::data(activeOutboundOf(*value, chain));
    else
        m_state = State::loading();
    // Emitted on every rebuild, even when the state came out the same.
    emit stateChanged();
}

void ActiveProxyNotifier::showErrorToast(const QString &key)
{
    // The key is looked up in the current translations before being shown. Without a container,
    // nothing is shown.
    if (m_container)
        m_container->read(inAppNotificationControllerProvider)
            ->showErrorToast(L10n::instance()->translations().text(key));
}

void ActiveProxyNotifier::urlTest()
{
    // Only the throttled call starts the test; the caller never waits on it.
    m_throttler([this] { runUrlTest(); });
}

QCoro::Task<void> ActiveProxyNotifier::runUrlTest()
{
    // Runs only against a settled value: no data, loading, an error or a lost container ends it
    // before the haptic and the counter.
    if (!m_state.value() || m_state.isLoading() || m_state.hasError() || !m_container)
        co_return;
    // The notifier may be destroyed during any await below, so later steps go through this guard
    // rather than this.
    QPointer<ActiveProxyNotifier> self(this);
    // Counted so that testRunning() stays true from here until the repository answers.
    ++m_testsRunning;
    co_await lightImpactOf(m_container);
    if (!self || !self->m_container) {
        co_return;
    }
    const auto repository = self->m_container->read(proxyRepositoryProvider);
    const QString allInUse;
    const ProxyResult result = co_await repository->urlTest(allInUse);
    if (!self)
        co_return;
    // Lowered as soon as the answer arrives, whether it succeeded or failed.
    --self->m_testsRunning;
    if (!result) {
        // Nobody awaits this test: its failure ends here, told to the user.
        loggy().warning(QStringLiteral("error testing group"), result.error().toString());
        if (self->m_container)
            self->m_container->read(inAppNotificationControllerProvider)->showErrorToast(result.error().shortText());
    }
}

QCoro::Task<void> ActiveProxyNotifier::switchToLowest(QString groupTag)
{
    if (!m_container)
        co_return;
    // groupTag is taken by value, so the coroutine frame keeps its own copy across the awaits.
    QPointer<ActiveProxyNotifier> self(this);
    co_await lightImpactOf(m_container);
    if (!self || !self->m_container)
        co_return;
    const auto repository = self->m_container->read(proxyRepositoryProvider);
    const QString lowest = QStringLiteral("lowest");
    // Asks the repository to select the fixed tag "lowest" within the given group.
    const ProxyResult result = co_await repository->selectProxy(groupTag, lowest);
    if (!result && self) {
        loggy().warning(QStringLiteral("error switching to lowest"), result.error().toString());
        self->showErrorToast(QStringLiteral("pages.proxies.switchFailed"));
    }
}

QCoro::Task<void> ActiveProxyNotifier::uploadTest()
{
    if (!m_container)
        co_return;
    QPointer<ActiveProxyNotifier> self(this);
    // The byte count is read while the container is known to be alive, before the haptic's await.
    const qint64 bytes = uploadTestBytes(*m_container);
    co_await lightImpactOf(m_container);
    if (!self || !self->m_container)
        co_return;
    const auto repository = self->m_container->read(proxyRepositoryProvider);
    const QString inUse;
    const ProxyResult result = co_await repository->uploadTest(inUse, bytes);
    if (!result && self) {
        loggy().warning(QStringLiteral("error testing upload"), result.error().toString());
        self->showErrorToast(QStringLiteral("pages.proxies.upload.failed"));
    }
}

ActiveProxyCard::ActiveProxyCard(ProviderContainer &container) : m_container(&container)
{
    // Single-shot: each rebuild arms at most the next mark, and the timeout calls rebuild, which
    // arms the one after.
    m_mark.setSingleShot(true);
    connect(&m_mark, &QTimer::timeout, this, &ActiveProxyCard::rebuild);
    const auto again = [this](const auto &, const auto &) { rebuild(); };
    m_inputs.push_back(container.listen(mainOutboundsNotifierProvider, again));
    m_inputs.push_back(container.listen(ConfigOptions::chainStatus, again));
    m_inputs.push_back(container.listen(ConfigOptions::extraSecurityMode, again));
    m_inputs.push_back(container.listen(ConfigOptions::unblockerMode, again));
    rebuild();
}

QDateTime ActiveProxyCard::now() const
{
    // Uses the injectable clock when possible and falls back to the system clock once the
    // container is gone.
    return m_container ? m_container->read(activeProxyClocksProvider).now() : QDateTime::currentDateTime();
}

std::optional<std::chrono::milliseconds> ActiveProxyCard::untilNextMark() const
{
    // interval() is the whole span the timer was started with, not the time still left on it.
    if (!m_mark.isActive())
        return std::nullopt;
    return std::chrono::milliseconds(m_mark.interval());
}

void ActiveProxyCard::rebuild()
{
    // Stopped first, so only a rebuild that is still connecting and has a mark ahead starts it
    // again.
    m_mark.stop();
    if (!m_container)
        return;
    const auto main = m_container->read(mainOutboundsNotifierProvider);
    const auto &list = main->state().value();
    // With no outbounds list the card has no state at all.
    if (!list) {
        m_state.reset();
        emit stateChanged();
        return;
    }
    const ChainStatus status = m_container->read(ConfigOptions::chainStatus)->state();
    // The unblocker status reads its own mode setting; every other status reads the extra-security
    // mode.
    const ChainMode mode = status == ChainStatus::unblocker ? m_container->read(ConfigOptions::unblockerMode)->state()
                                                            : m_container->read(ConfigOptions::extraSecurityMode)->state();
    std::optional<ActiveProxyCardData> card = ActiveProxyCardData::from(*list, status, mode);
    // Outside the connecting step there is no wait to time, so the stored start is dropped; the
    // next connecting step starts from zero.
    if (!card || card->hopStatus != StepStatus::connecting) {
        m_wait.reset();
        m_state = std::move(card);
        emit stateChanged();
        return;
    }
    // The wait is tied to the status/mode pair, so switching either one restarts the count.
    const QString key = enumName(status) + u'/' + enumName(mode);
    const QDateTime at = now();
    if (!m_wait || m_wait->key != key)
        m_wait = Wait{key, at};
    const auto waited = std::chrono::milliseconds(m_wait->since.msecsTo(at));
    // Arms the first mark not yet passed. For example, after 20 s of waiting the 15 s mark is
    // past, so the timer is set for 40 s to reach 60 s. After 70 s no timer is armed and the card
    // stays at its final wait.
    for (const auto mark : {15s, 60s}) {
        if (mark > waited) {
            m_mark.start(std::chrono::duration_cast<std::chrono::milliseconds>(mark - waited));
            break;
        }
    }
    // The card data converts the elapsed wait into the hop's shown state.
    m_state = card->hopWaited(waited);
    emit stateChanged();
}

// Created on first read and kept alive, fed by the listeners set up in its constructor.
const Provider<std::shared_ptr<ActiveProxyNotifier>> activeProxyNotifierProvider(
    QStringLiteral("activeProxyNotifierProvider"), Lifetime::keepAlive,
    [](Ref &ref) { return makeNotifier<ActiveProxyNotifier>(ref.container()); });

const Provider<std::shared_ptr<ActiveProxyCard>> activeProxyCardProvider(
    QStringLiteral("activeProxyCardProvider"), Lifetime::keepAlive,
    [](Ref &ref) { return makeNotifier<ActiveProxyCard>(ref.container()); });

} // namespace wendrake
