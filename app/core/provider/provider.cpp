/*
 * Runs the provider container: an element is created on first read, built in ElementBase::rebuild,
 * and linked both ways to the providers it watches, so a changed value marks its dependants dirty.
 * Marking dirty, losing the last listener and first creation all call schedule(), which queues one
 * flush() on the event loop for the whole pending set. flush() first rebuilds dirty elements that
 * are still listened to, then cancels and disposes unlistened ones that are not kept alive. Each
 * build owns a BuildScope with its callbacks, subscriptions and connections; Ref, KeepAliveLink
 * and Subscription reach the build or container through weak handles and do nothing once it is
 * gone.
 */
#include "core/provider/provider.h"

#include "core/logger/logger.h"

#include <QTimer>

#include <stdexcept>

namespace wendrake {

namespace {

Logger &loggy()
{
    return appLogger(QStringLiteral("ProviderContainer"));
}

} // namespace

namespace detail {

void runScopeCallbacks(const std::vector<std::function<void()>> &callbacks)
{
    // A copy: a callback may register further callbacks.
    const auto copy = callbacks;
    for (const auto &callback : copy)
        callback();
}

void logListenerFailure(const QString &provider, const char *what)
{
    loggy().error(QStringLiteral("listener of provider [%1] failed").arg(provider), QString::fromUtf8(what));
}

// Link counts belong to one build's scope, so a rebuild starts again at zero links.
bool ElementBase::keptAlive() const
{
    return m_provider.lifetime() == Lifetime::keepAlive || (m_scope && m_scope->keepAliveLinks > 0);
}

void ElementBase::ensureFresh()
{
    // m_building is true only while doBuild runs, so arriving here again means the build read
    // itself, directly or through a chain of providers.
    if (m_building)
        throw std::logic_error("provider [" + m_provider.name().toStdString() + "] depends on itself");
    if (m_built) {
        // A dependency that changes marks this one dirty.
        const auto dependencies = m_dependencies;
        for (ElementBase *dependency : dependencies)
            dependency->ensureFresh();
    }
    // Refreshing dependencies first lets a changed one set m_dirty here: A watches B, B is
    // invalidated, reading A rebuilds B, B's new value differs, notifyDependants marks A dirty,
    // and A rebuilds now.
    if (!m_built || m_dirty)
        rebuild();
}

void ElementBase::rebuild()
{
    // The old build ends first: its dependencies are unlinked and its onDispose callbacks run
    // before the new build watches anything.
    disposeBuild();
    m_scope = std::make_shared<BuildScope>();
    m_scope->element = this;
    m_scope->container = &m_container;
    m_dirty = false;
    m_buildError = nullptr;
    m_building = true;
    // A throw is kept, not propagated: value() rethrows it to every reader, and since m_built is
    // set anyway, the build is not retried until marked dirty again.
    try {
        doBuild();
    } catch (...) {
        m_buildError = std::current_exception();
    }
    m_building = false;
    m_built = true;
    if (!m_buildError)
        buildFinished();
}

// Only a flag and a schedule; the rebuild waits for flush() or the next read, so several changes
// in one turn cost one rebuild.
void ElementBase::markDirty()
{
    m_dirty = true;
    m_container.schedule(m_provider);
}

void ElementBase::disposeBuild()
{
    if (!m_scope)
        return;
    const std::shared_ptr<BuildScope> scope = std::move(m_scope);
    // Clearing element first makes Refs, links and async results of this build see it as over,
    // even while the callbacks below run.
    scope->element = nullptr;
    for (const auto &connection : scope->connections)
        QObject::disconnect(connection);
    scope->connections.clear();
    auto subscriptions = std::move(scope->subscriptions);
    subscriptions.clear();
    const auto dependencies = std::exchange(m_dependencies, {});
    for (ElementBase *dependency : dependencies) {
        // Losing this dependant may leave the dependency unlistened, which schedules it for
        // disposal.
        dependency->m_dependants.erase(this);
        dependency->listenerRemoved();
    }
    runScopeCallbacks(scope->onDispose);
}

void ElementBase::addDependency(ElementBase *dependency, DependencyKind kind)
{
    if (dependency == this)
        throw std::logic_error("provider [" + m_provider.name().toStdString() + "] depends on itself");
    // An edge is kept once; a value watch upgrades a rebuild-only edge, never the reverse.
    const auto it = dependency->m_dependants.find(this);
    if (it != dependency->m_dependants.end()) {
        if (kind == DependencyKind::value)
            it->second = kind;
        return;
    }
    dependency->m_dependants.emplace(this, kind);
    m_dependencies.push_back(dependency);
    dependency->listenerAdded();
}

void ElementBase::listenerAdded()
{
    // A listener arriving after onCancel ran undoes it: onResume runs once and the flag clears.
    if (m_scope && m_scope->cancelled) {
        m_scope->cancelled = false;
        runScopeCallbacks(m_scope->onResume);
    }
}

void ElementBase::listenerRemoved()
{
    // Only schedules; flush decides a turn later, so a listener returning in the same turn keeps
    // the element.
    if (!listened())
        m_container.schedule(m_provider);
}

void ElementBase::cancelIfUnlistened()
{
    if (!listened() && m_scope && !m_scope->cancelled) {
        m_scope->cancelled = true;
        runScopeCallbacks(m_scope->onCancel);
    }
}

// A rebuild marks every dependant; a change without rebuild, such as a Notifier signal or an async
// result settling, marks only value watchers, so future() callers rebuild only when the awaited
// build restarts.
void ElementBase::notifyDependants(bool rebuilt)
{
    const auto dependants = m_dependants;
    for (const auto &[dependant, kind] : dependants)
        if (rebuilt || kind == DependencyKind::value)
            dependant->markDirty();
}

} // namespace detail

void Subscription::close()
{
    // m_id 0 marks a closed or moved-from handle, so a second close does nothing; a vanished
    // container is skipped through the QPointer.
    if (m_id != 0 && m_container)
        m_container->unsubscribe(m_id);
    m_id = 0;
}

bool Subscription::active() const
{
    return m_id != 0 && m_container && m_container->subscribed(m_id);
}

// m_closed is shared, so all copies of one link decrement the count once between them.
KeepAliveLink::KeepAliveLink(std::weak_ptr<detail::BuildScope> scope)
    : m_scope(std::move(scope)), m_closed(std::make_shared<bool>(false))
{
    if (const auto live = m_scope.lock())
        ++live->keepAliveLinks;
}

void KeepAliveLink::close() const
{
    if (!m_closed || *m_closed)
        return;
    *m_closed = true;
    const auto live = m_scope.lock();
    if (!live)
        return;
    --live->keepAliveLinks;
    // The last link closing schedules the provider, because keptAlive may now be false and flush
    // can dispose it.
    if (live->keepAliveLinks == 0 && live->element && live->container)
        live->container->schedule(live->element->provider());
}

detail::ElementBase &Ref::self() const
{
    if (!mounted())
        throw std::logic_error("a provider was used after its build ended");
    return *m_scope->element;
}

ProviderContainer &Ref::container() const
{
    if (!m_scope || !m_scope->container)
        throw std::logic_error("the provider container is gone");
    return *m_scope->container;
}

KeepAliveLink Ref::keepAlive()
{
    // An unmounted build gets a default link, whose close does nothing since m_closed is null.
    if (!mounted())
        return {};
    return KeepAliveLink(m_scope);
}

// Example with 500 ms: the last listener leaves, flush runs onCancel and starts the timer, the
// held link keeps it; 500 ms later the link closes, the provider is scheduled and the next flush
// disposes it.
void Ref::disposeDelay(std::chrono::milliseconds delay)
{
    if (!mounted())
        return;
    const KeepAliveLink link = keepAlive();
    auto timer = std::make_shared<QTimer>();
    timer->setSingleShot(true);
    timer->setInterval(delay);
    QObject::connect(timer.get(), &QTimer::timeout, [link] { link.close(); });
    onCancel([timer] { timer->start(); });
    onResume([timer] { timer->stop(); });
    onDispose([timer] { timer->stop(); });
}

void Ref::onDispose(std::function<void()> callback)
{
    if (mounted())
        m_scope->onDispose.push_back(std::move(callback));
}

void Ref::onCancel(std::function<void()> callback)
{
    if (mounted())
        m_scope->onCancel.push_back(std::move(callback));
}

void Ref::onResume(std::function<void()> callback)
{
    if (mounted())
        m_scope->onResume.push_back(std::move(callback));
}

void Ref::invalidateSelf()
{
    if (mounted())
        m_scope->element->markDirty();
}

// Needs only the container, so it still works after this build ended.
void Ref::invalidate(const detail::ProviderBase &provider)
{
    if (m_scope && m_scope->container)
        m_scope->container->invalidate(provider);
}

ProviderContainer::ProviderContainer(std::vector<Override> overrides, QObject *parent) : QObject(parent)
{
    // A later override of the same provider replaces an earlier one.
    for (const auto &o : overrides)
        m_overrides[o.target()] = o.create();
}

ProviderContainer::~ProviderContainer()
{
    // With m_disposing set, schedule and unsubscribe do nothing, so teardown queues no flush.
    m_disposing = true;
    m_pending.clear();
    // Dependants first: an element whose dependants are all disposed has none left.
    std::set<detail::ElementBase *> disposed;
    while (disposed.size() < m_elements.size()) {
        detail::ElementBase *next = nullptr;
        for (const auto &[provider, element] : m_elements) {
            if (disposed.contains(element.get()))
                continue;
            if (!element->hasDependants()) {
                next = element.get();
                break;
            }
            // When every remaining element still has dependants, the first found is taken anyway,
            // so each pass disposes one and the loop ends.
            if (!next)
                next = element.get();
        }
        disposed.insert(next);
        next->disposeBuild();
    }
    m_elements.clear();
    m_subscriptions.clear();
}

void ProviderContainer::invalidate(const detail::ProviderBase &provider)
{
    const auto it = m_elements.find(&provider);
    if (it != m_elements.end())
        it->second->markDirty();
}

bool ProviderContainer::exists(const detail::ProviderBase &provider) const
{
    return m_elements.contains(&provider);
}

detail::ElementBase &ProviderContainer::element(const detail::ProviderBase &provider)
{
    const auto it = m_elements.find(&provider);
    if (it != m_elements.end())
        return *it->second;
    // During teardown a provider without an element throws instead of being created.
    if (m_disposing)
        throw std::logic_error("the provider container is being disposed");
    auto created = provider.createElement(*this);
    auto &element = *created;
    m_elements.emplace(&provider, std::move(created));
    // Read once and never listened: the next turn disposes an auto-dispose provider.
    schedule(provider);
    return element;
}

// Type-erased; each element casts it back to its own provider's Create type.
const void *ProviderContainer::overrideFor(const detail::ProviderBase &provider) const
{
    const auto it = m_overrides.find(&provider);
    return it == m_overrides.end() ? nullptr : it->second.get();
}

void ProviderContainer::schedule(const detail::ProviderBase &provider)
{
    if (m_disposing)
        return;
    // m_pending is a set and m_flushQueued allows one queued flush, so calls in one turn coalesce.
    m_pending.insert(&provider);
    if (m_flushQueued)
        return;
    m_flushQueued = true;
    QMetaObject::invokeMethod(
        this, [this] { flush(); }, Qt::QueuedConnection);
}

void ProviderContainer::flush()
{
    // Cleared first: work scheduled during this flush is taken by the loop or a newly queued
    // flush.
    m_flushQueued = false;
    while (!m_pending.empty() && !m_disposing) {
        const auto batch = std::exchange(m_pending, {});
        // Rebuilds first: a rebuilt provider may watch again what would otherwise be disposed.
        for (const detail::ProviderBase *provider : batch) {
            const auto it = m_elements.find(provider);
            // A dirty element nobody listens to is not rebuilt here; its next read rebuilds it.
            if (it == m_elements.end() || !it->second->listened() || !it->second->dirty())
                continue;
            it->second->ensureFresh();
            // Only logged; the element keeps the error for its readers.
            if (const auto &error = it->second->buildError()) {
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception &e) {
                    loggy().error(QStringLiteral("error building provider [%1]").arg(provider->name()),
                                  QString::fromUtf8(e.what()));
                } catch (...) {
                    loggy().error(QStringLiteral("error building provider [%1]").arg(provider->name()));
                }
            }
        }
        for (const detail::ProviderBase *provider : batch) {
            auto it = m_elements.find(provider);
            if (it == m_elements.end() || it->second->listened())
                continue;
            // onCancel may add a listener or keep-alive link, so the element is looked up and
            // checked again.
            it->second->cancelIfUnlistened();
            it = m_elements.find(provider);
            if (it == m_elements.end() || it->second->listened() || it->second->keptAlive())
                continue;
            // Erased before disposeBuild; dependencies it unlinks get scheduled and are handled by
            // the next pass.
            const std::unique_ptr<detail::ElementBase> element = std::move(it->second);
            m_elements.erase(it);
            element->disposeBuild();
        }
    }
}

void ProviderContainer::unsubscribe(quint64 id)
{
    if (m_disposing)
        return;
    const auto it = m_subscriptions.find(id);
    // Unknown ids do nothing, so both a handle's close and its owner's destroyed signal may
    // arrive.
    if (it == m_subscriptions.end())
        return;
    const auto [provider, ownerGone] = it->second;
    m_subscriptions.erase(it);
    QObject::disconnect(ownerGone);
    const auto element = m_elements.find(provider);
    if (element != m_elements.end())
        element->second->removeListener(id);
}

} // namespace wendrake
