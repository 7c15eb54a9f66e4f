/*
 * Keeps the proxies page's group in step with the core and hands each group to an
 * OutboundListModel. rebuild starts a new subscription to the repository's proxy stream while the
 * service runs. A generation number makes callbacks from older streams do nothing. Each arriving
 * group waits in m_waiting, and only the newest waiting group is sorted; m_sortQueued and
 * m_sorting allow at most one sort running and one queued. Groups of kSortAside outbounds or more
 * are sorted and diffed on a pool thread. User actions (choosing an outbound, delay tests and
 * speed tests) go through the repository. A chosen outbound is marked in a copy of the shown group
 * so the page shows it at once, and kept in m_kept for later sorts.
 */
#include "features/proxy/overview/proxies_overview_notifier.h"

#include "core/haptic/haptic_service.h"
#include "core/localization/locale_preferences.h"
#include "core/localization/translations.h"
#include "core/notification/in_app_notification_provider.h"
#include "core/utils/free_off_loop.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/proxy/overview/proxies_preferences.h"
#include "features/settings/data/config_options.h"
#include "quorvelcore/facade/core_restart_signal.h"
#include "quorvelcore/group_recycler.h"

#include <QFutureWatcher>
#include <QCoro/QCoroFuture>

namespace wendrake {

namespace {

// From this many outbounds on, sorting and finding what changed run on a pool thread.
constexpr int kSortAside = 2000;

// The marked copy, the place of the chosen row (-1 when no item has the tag), and its changes
// against the group it was copied from.
struct Marked {
    std::shared_ptr<qcore::OutboundGroup> group;
    int index = -1;
    GroupChanges changes;
};

// A copy of the group with `tag` marked as chosen, read into a recycled group, and what changed.
Marked markedSelection(const std::shared_ptr<const qcore::OutboundGroup> &group, const std::string &tag)
{
    auto copy = GroupRecycler::instance().take();
    copy->CopyFrom(*group);
    Marked marked;
    // Only the first item with the tag is marked. With no match the copy still holds the source's
    // content.
    for (int i = 0; i < copy->items_size(); ++i) {
        if (copy->items(i).tag() == tag) {
            marked.index = i;
            copy->mutable_items(i)->set_isselected(true);
            copy->set_selected(tag);
            break;
        }
    }
    // Found against `group`, so the model uses them only if it still shows that group when they
    // arrive.
    marked.changes = changesBetween(group, *copy);
    marked.group = GroupRecycler::share(std::move(*copy));
    return marked;
}

void lightImpact(ProviderContainer &container)
{
    // Without a haptic service there is simply no feedback.
    if (auto haptic = container.read(hapticServiceProvider))
        haptic->lightImpact();
}

} // namespace

ProxiesOverviewNotifier::ProxiesOverviewNotifier(ProviderContainer &container)
    : StreamFollowingNotifier(container), m_model(new OutboundListModel(this))
{
    // The direct rebuild call below sets the first state without waiting for any of these
    // providers.
    rebuildOn(serviceRunningProvider);
    rebuildOn(coreRestartSignalProvider);
    rebuildOn(proxiesSortNotifierProvider);
    rebuildOn(proxyRepositoryProvider);
    rebuild();
}

void ProxiesOverviewNotifier::rebuild()
{
    if (!m_container)
        return;
    ProviderContainer &container = *m_container;
    const bool running = container.read(serviceRunningProvider);
    m_sort = container.read(proxiesSortNotifierProvider)->state();
    // Only a change of running state or sort order forgets the kept selection and the retry state.
    // A new repository or a core restart keeps them. For example, switching from sorting by delay
    // to another order drops the row the user had picked.
    if (m_lastRunning != running || m_lastSort != m_sort) {
        m_lastRunning = running;
        m_lastSort = m_sort;
        m_kept.reset();
        resetRetry();
    }
    // The previous subscription and its pending work end here.
    const quint64 generation = endSubscription();
    // Stored so that sorted() can discard a sort begun for an older subscription. Resetting
    // m_waiting drops a group from the old stream that was never sorted.
    m_groupsGeneration = generation;
    m_waiting.reset();

    if (!running) {
        setState(State::data(nullptr));
        return;
    }
    const auto repository = container.read(proxyRepositoryProvider);
    // Until the first group: the group shown so far, loading, or else no group. A new
    // subscription (a new core client, a new repository) thus does not empty the page.
    setState(group() ? m_state.asLoading() : State::data(nullptr));
    QPointer<ProxiesOverviewNotifier> self(this);
    StreamSink<ProxyGroupResult> sink;
    // Any value, error or not, resets the retry state. An error is logged and treated like an
    // empty value: the page shows no group.
    sink.onValue = [self, generation](ProxyGroupResult result) {
        if (!self || !self->current(generation))
            return;
        self->resetRetry();
        if (!result) {
            loggy().warning(QStringLiteral("error receiving proxies"), result.error().toString());
            self->onEvent(nullptr);
            return;
        }
        self->onEvent(*result ? GroupRecycler::share(std::move(**result)) : nullptr);
    };
    // A stream that ends while still current is subscribed again later through retryLater.
    sink.onDone = [self, generation] {
        if (self && self->current(generation))
            self->retryLater(loggy(), QStringLiteral("proxies stream ended"));
    };
    m_subscription = repository->watchProxies().listen(std::move(sink));
}

void ProxiesOverviewNotifier::onEvent(std::shared_ptr<qcore::OutboundGroup> group)
{
    // One that waited in vain (a newer came before its sort) is big to free as well.
    if (m_waiting && *m_waiting)
        releaseAside(std::move(*m_waiting));
    // m_waiting holding a null pointer means "show no group"; an empty m_waiting means nothing
    // waits.
    m_waiting = std::move(group);
    if (m_sortQueued)
        return;
    // Queued so that a burst of events in one loop turn leads to a single sort, of the last group.
    m_sortQueued = true;
    QMetaObject::invokeMethod(this, &ProxiesOverviewNotifier::sortWaiting, Qt::QueuedConnection);
}

// One sort job, carried to the pool thread and back: the generation, sort order and kept selection
// at its start, the place sortOutbounds reports for the kept row, and the changes against the
// group shown at its start.
struct ProxiesOverviewNotifier::Sorted {
    std::shared_ptr<qcore::OutboundGroup> group;
    quint64 generation = 0;
    ProxiesSort sort = ProxiesSort::delay;
    std::optional<KeptSelection> kept;
    int keptFrom = -1;
    GroupChanges changes;
};

void ProxiesOverviewNotifier::sortWaiting()
{
    m_sortQueued = false;
    // While a pool sort runs, new groups only wait. The finished handler below queues another
    // sortWaiting for them.
    if (m_sorting || !m_waiting)
        return;
    std::shared_ptr<qcore::OutboundGroup> group = std::move(*m_waiting);
    m_waiting.reset();
    if (!group) {
        setState(State::data(nullptr));
        return;
    }
    // `base` is the group shown when the sort starts, so the changes are worked out against it.
    const auto work = [](Sorted s, Group base) {
        s.keptFrom = sortOutbounds(*s.group, s.sort, s.kept);
        s.changes = changesBetween(base, *s.group);
        return s;
    };
    Sorted job{std::move(group), m_groupsGeneration, m_sort, m_kept, -1, {}};
    // For example, a group of 1500 outbounds is sorted on the loop at once, while one of 2000 goes
    // to the pool.
    if (job.group->items_size() < kSortAside) {
        sorted(work(std::move(job), this->group()));
        return;
    }
    m_sorting = true;
    auto *watcher = new QFutureWatcher<Sorted>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_sorting = false;
        sorted(watcher->future().takeResult());
        if (m_waiting && !m_sortQueued) {
            m_sortQueued = true;
            QMetaObject::invokeMethod(this, &ProxiesOverviewNotifier::sortWaiting, Qt::QueuedConnection);
        }
    });
    // Copying `base` into the lambda keeps that group alive for the diff even if setState replaces
    // it meanwhile.
    watcher->setFuture(inBackground(
        [work, s = std::move(job), base = this->group()]() mutable { return work(std::move(s), std::move(base)); }));
}

void ProxiesOverviewNotifier::sorted(Sorted s)
{
    // Sorted for a subscription or an order that has ended meanwhile.
    if (!current(s.generation) || s.sort != m_sort) {
        releaseAside(std::move(s.group));
        return;
    }
    // Compared with the selection taken when the sort started.
    if (s.kept != m_kept) {
        // The user picked a row meanwhile: that row goes to its place instead.
        if (s.keptFrom >= 0)
            moveOutbound(*s.group, std::clamp(s.kept->index, 0, s.group->items_size() - 1), s.keptFrom);
        placeKept(*s.group, m_kept);
        // Worked out for the order before.
        s.changes = {};
    }
    setState(State::data(std::move(s.group)), std::move(s.changes));
}

void ProxiesOverviewNotifier::setState(State state, GroupChanges changes)
{
    // The old group is released off the loop only after the state already holds the new one.
    Group before = group();
    m_state = std::move(state);
    releaseAside(std::move(before));
    m_model->setGroup(group(), std::move(changes));
    emit stateChanged();
}

void ProxiesOverviewNotifier::showErrorToast(const QString &text)
{
    if (m_container)
        m_container->read(inAppNotificationControllerProvider)->showErrorToast(text);
}

QCoro::Task<void> ProxiesOverviewNotifier::changeProxy(QString groupTag, QString outboundTag)
{
    loggy().debug(QStringLiteral("changing proxy, group: [%1] - outbound: [%2]").arg(groupTag, outboundTag));
    // Nothing to mark without a shown group, so the repository is not called either.
    if (!m_container || !group())
        co_return;
    QPointer<ProxiesOverviewNotifier> self(this);
    QPointer<ProviderContainer> container = m_container;
    lightImpact(*container);
    const auto repository = container->read(proxyRepositoryProvider);
    const ProxyResult result = co_await repository->selectProxy(groupTag, outboundTag);
    // The notifier or the container may be gone after the await.
    if (!self || !container)
        co_return;
    if (!result) {
        loggy().warning(QStringLiteral("error selecting outbound"), result.error().toString());
        const auto translations = co_await container->future(translationsProvider);
        if (self && translations && *translations)
            self->showErrorToast((*translations)->text(QStringLiteral("pages.proxies.switchFailed")));
        co_return;
    }
    // Marked in the group as it is now: the core may have sent newer ones meanwhile. A big group
    // is copied on a pool thread (a tap must not stall the page); when another group came
    // meanwhile, that one is marked instead.
    const std::string tag = outboundTag.toStdString();
    // If another group replaces the shown one during each of three background marks, the loop ends
    // and nothing is marked.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const Group current = self->group();
        if (!current)
            co_return;
        // Named, and the future too: g++ 12 destroys a temporary inside co_await twice.
        const auto mark = [current, tag] { return markedSelection(current, tag); };
        Marked marked;
        if (current->items_size() < kSortAside) {
            marked = mark();
        } else {
            auto aside = inBackground(mark);
            marked = co_await aside;
            if (!self)
                co_return;
            if (self->group() != current)
                continue;
        }
        // m_kept is set only when the tag was found; the copy is shown either way.
        if (marked.index >= 0)
            self->m_kept = KeptSelection{marked.index, outboundTag};
        self->setState(State::data(std::move(marked.group)), std::move(marked.changes));
        co_return;
    }
}

QCoro::Task<ProxyResult> ProxiesOverviewNotifier::delayTest(
    QString logLine, QString failureLine, std::function<QCoro::Task<ProxyResult>(ProxyRepository &)> call)
{
    loggy().debug(logLine);
    // While loading or in error the repository is not called, and a default-constructed
    // ProxyResult is returned.
    if (!m_container || m_state.isLoading() || m_state.hasError())
        co_return ProxyResult();
    QPointer<ProxiesOverviewNotifier> self(this);
    QPointer<ProviderContainer> container = m_container;
    lightImpact(*container);
    const auto repository = container->read(proxyRepositoryProvider);
    // On failure the log gets the full error text and the toast its short text.
    const ProxyResult result = co_await call(*repository);
    if (!result) {
        loggy().error(failureLine, result.error().toString());
        if (self)
            self->showErrorToast(result.error().shortText());
    }
    co_return result;
}

QCoro::Task<ProxyResult> ProxiesOverviewNotifier::urlTest(QString groupTag)
{
    return delayTest(QStringLiteral("testing group: [%1]").arg(groupTag), QStringLiteral("error testing group"),
                     [groupTag](ProxyRepository &repository) { return repository.urlTest(groupTag); });
}

QCoro::Task<ProxyResult> ProxiesOverviewNotifier::urlTestProxies(QStringList tags)
{
    // An empty tag list makes no call and logs nothing.
    if (tags.isEmpty())
        return []() -> QCoro::Task<ProxyResult> { co_return ProxyResult(); }();
    return delayTest(QStringLiteral("testing %1 proxies").arg(tags.size()), QStringLiteral("error testing proxies"),
                     [tags](ProxyRepository &repository) { return repository.urlTestProxies(tags); });
}

QCoro::Task<void> ProxiesOverviewNotifier::speedTestAll()
{
    const Group current = group();
    if (!current || !m_container)
        co_return;
    QPointer<ProxiesOverviewNotifier> self(this);
    std::vector<const qcore::OutboundInfo *> candidates;
    // Only awake outbounds that are not groups can be speed tested.
    for (const auto &outbound : current->items())
        if (!outbound.isgroup() && !outbound.resting())
            candidates.push_back(&outbound);
    const int limit = m_container->read(ConfigOptions::uploadTestLimit)->state();
    // With limit 5 and 3 candidates, or with limit 0, the whole group is tested by its own tag in
    // one call. Otherwise the `limit` fastest are tested one after another.
    if (limit < 1 || size_t(limit) >= candidates.size()) {
        co_await speedTest(QString::fromStdString(current->tag()));
        co_return;
    }
    // `current` keeps the outbounds alive while the tags are chosen.
    const QStringList tags = fastestProxies(candidates, limit);
    for (const QString &tag : tags) {
        if (!self)
            co_return;
        co_await self->speedTest(tag);
    }
}

QCoro::Task<void> ProxiesOverviewNotifier::speedTest(QString tag)
{
    if (!m_container)
        co_return;
    QPointer<ProxiesOverviewNotifier> self(this);
    const SpeedTestDirection direction = m_container->read(ConfigOptions::speedTestDirection)->state();
    // With "both", download runs first; upload is skipped if the notifier went away meanwhile.
    if (direction == SpeedTestDirection::download || direction == SpeedTestDirection::both)
        co_await downloadTest(tag);
    if (self && (direction == SpeedTestDirection::upload || direction == SpeedTestDirection::both))
        co_await self->uploadTest(tag);
}

QCoro::Task<void> ProxiesOverviewNotifier::uploadTest(QString tag)
{
    return speedTestIn(false, std::move(tag));
}

QCoro::Task<void> ProxiesOverviewNotifier::downloadTest(QString tag)
{
    return speedTestIn(true, std::move(tag));
}

QCoro::Task<void> ProxiesOverviewNotifier::speedTestIn(bool download, QString tag)
{
    if (!m_container)
        co_return;
    QPointer<ProxiesOverviewNotifier> self(this);
    QPointer<ProviderContainer> container = m_container;
    // The same byte count from uploadTestBytes is used for either direction.
    const qint64 bytes = uploadTestBytes(*container);
    lightImpact(*container);
    const auto repository = container->read(proxyRepositoryProvider);
    const ProxyResult result =
        download ? co_await repository->downloadTest(tag, bytes) : co_await repository->uploadTest(tag, bytes);
    // On success, or once the container is gone, nothing more is done; only a failure reaches the
    // toast.
    if (result || !container)
        co_return;
    loggy().warning(download ? QStringLiteral("error testing download") : QStringLiteral("error testing upload"),
                    result.error().toString());
    const auto translations = co_await container->future(translationsProvider);
    if (self && translations && *translations)
        self->showErrorToast((*translations)->text(QStringLiteral("pages.proxies.upload.failed")));
}

QCoro::Task<bool> ProxiesOverviewNotifier::clearSpeedTests()
{
    if (!m_container)
        co_return false;
    const auto repository = m_container->read(proxyRepositoryProvider);
    const ProxyResult result = co_await repository->clearSpeedTests();
    if (!result)
        loggy().warning(QStringLiteral("error clearing the speed tests"), result.error().toString());
    // True only when the repository cleared the tests.
    co_return result.has_value();
}

const Provider<std::shared_ptr<ProxiesOverviewNotifier>> proxiesOverviewNotifierProvider(
    QStringLiteral("proxiesOverviewNotifierProvider"), Lifetime::autoDispose, [](Ref &ref) {
        // The auto-disposed notifier lives on for keepAfterLastListener after its last listener
        // leaves.
        ref.disposeDelay(ref.read(proxiesTimingsProvider).keepAfterLastListener);
        return makeNotifier<ProxiesOverviewNotifier>(ref.container());
    });

} // namespace wendrake
