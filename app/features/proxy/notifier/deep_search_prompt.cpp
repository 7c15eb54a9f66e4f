/*
 * Decides when to offer the user a deep search and asks them. The prompt listens to the service's
 * running state and to the main outbounds. Each new list goes through deepSearchCandidate, and a
 * candidate goes to offer. offer asks through the dialog, then starts the search through the
 * repository and shows a toast if that fails. m_offered is cleared on every change of the running
 * state, so each tag is asked about once per run. m_asking keeps at most one question open at a
 * time.
 */
#include "features/proxy/notifier/deep_search_prompt.h"

#include "core/dialog/dialog_notifier.h"
#include "core/localization/locale_preferences.h"
#include "core/logger/logger.h"
#include "core/notification/in_app_notification_provider.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/proxy/data/proxy_repository.h"
#include "features/proxy/model/outbound_info_card.h"
#include "features/proxy/overview/main_outbounds_notifier.h"
#include "features/settings/data/config_options.h"

#include <exception>

namespace wendrake {

namespace {

Logger &log()
{
    return appLogger(QStringLiteral("DeepSearchPrompt"));
}

} // namespace

std::optional<qcore::OutboundInfo> deepSearchCandidate(const qcore::OutboundGroupList &list, ChainStatus chainStatus)
{
    // Behind the unblocker the hop is offered even when other outbounds answer.
    if (chainStatus == ChainStatus::unblocker && list.has_chainhop() && list.chainhop().deepsearchavailable())
        return list.chainhop();
    std::vector<const qcore::OutboundInfo *> gathered;
    for (const auto &group : list.items())
        for (const auto &outbound : group.items())
            gathered.push_back(&outbound);
    if (list.has_chainhop())
        gathered.push_back(&list.chainhop());
    // Any outbound whose delay isValidDelay accepts counts as answering, and then nothing is
    // offered.
    for (const auto *outbound : gathered)
        if (isValidDelay(outbound->urltestdelay()))
            return std::nullopt;
    for (const auto *outbound : gathered)
        if (outbound->deepsearchavailable())
            return *outbound;
    return std::nullopt;
}

DeepSearchPrompt::DeepSearchPrompt(ProviderContainer &container) : m_container(&container)
{
    // Starting and stopping both clear the set, so a new connection may ask again.
    m_running = container.listen(serviceRunningProvider, [this](const auto &, const auto &) { m_offered.clear(); });
    m_outbounds = container.listen(mainOutboundsNotifierProvider, [this](const auto &, const auto &) { onOutbounds(); });
}

void DeepSearchPrompt::onOutbounds()
{
    // Nothing is offered while the service does not run or while the notifier holds no list.
    if (!m_container || !m_container->read(serviceRunningProvider))
        return;
    const auto main = m_container->read(mainOutboundsNotifierProvider);
    const auto &list = main->state().value();
    if (!list)
        return;
    const ChainStatus chainStatus = m_container->read(ConfigOptions::chainStatus)->state();
    // The returned task is not kept; offer reports its own failures through the log.
    if (auto candidate = deepSearchCandidate(*list, chainStatus))
        offer(std::move(*candidate));
}

QCoro::Task<void> DeepSearchPrompt::offer(qcore::OutboundInfo outbound)
{
    const QString tag = QString::fromStdString(outbound.tag());
    // A tag is marked before the question is shown, so later lists do not offer it again, whatever
    // the answer.
    if (m_asking || m_offered.contains(tag) || !m_container)
        co_return;
    // The coroutine suspends across the dialog and the repository call, and this object or the
    // container may be destroyed meanwhile; the guarded copies are checked after each await.
    QPointer<DeepSearchPrompt> self(this);
    const QPointer<ProviderContainer> container = m_container;
    m_offered.insert(tag);
    m_asking = true;
    log().info(QStringLiteral("search of [%1] found nothing, offering a deep search").arg(tag));
    bool yes = false;
    try {
        const QString name = OutboundInfoCard::name(outbound);
        yes = co_await container->read(dialogNotifierProvider)->showDeepSearch(name);
    } catch (const std::exception &e) {
        // Nobody awaits an offer: the failure ends here, and later questions stay possible.
        if (self)
            self->m_asking = false;
        log().error(QStringLiteral("the deep-search question failed"), QString::fromUtf8(e.what()));
        co_return;
    }
    if (!self || !container)
        co_return;
    m_asking = false;
    // Checked again because the service may have stopped while the dialog was open.
    if (!yes || !container->read(serviceRunningProvider))
        co_return;
    const ProxyResult started = co_await container->read(proxyRepositoryProvider)->startDeepSearch(tag);
    if (started || !container)
        co_return;
    log().warning(QStringLiteral("error starting deep search"), started.error().toString());
    // The toast needs the translations; it is skipped if they are not loaded or the container is
    // gone.
    const auto translations = co_await container->future(translationsProvider);
    if (container && translations && *translations)
        container->read(inAppNotificationControllerProvider)
            ->showErrorToast((*translations)->text(QStringLiteral("pages.proxies.deepSearch.failed")));
}

const Provider<std::shared_ptr<DeepSearchPrompt>> deepSearchPromptProvider(
    QStringLiteral("deepSearchPromptProvider"), Lifetime::keepAlive,
    [](Ref &ref) { return std::make_shared<DeepSearchPrompt>(ref.container()); });

} // namespace wendrake
