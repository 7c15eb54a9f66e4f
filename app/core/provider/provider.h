#pragma once

// Providers: named, lazily created state held by one ProviderContainer per process.
//
// Declare a provider once, as a global descriptor; its create function receives a Ref through
// which it watches or reads other providers:
//
//   const Provider<int> counterProvider("counterProvider", Lifetime::keepAlive, [](Ref &) { return 0; });
//   const Provider<QString> labelProvider("labelProvider", Lifetime::autoDispose, [](Ref &ref) {
//       return QString::number(ref.watch(counterProvider));     // rebuilt when counterProvider changes
//   });
//   const AsyncProvider<Directories> dirsProvider("dirsProvider", Lifetime::keepAlive,
//       [](Ref ref) -> QCoro::Task<ProviderResult<Directories>> { ... co_return dirs; });
//   const FamilyProvider<Details, QString> detailsProvider("detailsProvider", Lifetime::autoDispose,
//       [](Ref &ref, const QString &profileId) { ... });           // detailsProvider(id) is one provider
//
// Use it through the container:
//
//   container.read(p)                     the value (built on first use)
//   container.listen(p, cb)               cb(previous, next) on every change; the handle's end unlistens
//   container.watch(p, owner, cb)         cb(next) while owner lives and the handle is kept
//   container.future(asyncP)              awaits an asynchronous provider's data or error
//   container.invalidate(p)               builds it again; whoever watched it follows
//
// Lifetimes: Lifetime::keepAlive lives as long as the container. Lifetime::autoDispose is disposed
// (its onDispose callbacks run) on the event-loop turn after the last listener or dependant left;
// ref.keepAlive() holds it until the link is closed, ref.disposeDelay(d) keeps it d after the
// last listener left. A value that is a std::shared_ptr of a Notifier subclass is followed: its
// stateChanged() signal tells the provider's listeners and dependants. Notifiers expose their state
// as a Q_PROPERTY notified by stateChanged(), so QML binds to them directly.
//
// Rebuilds after an invalidation or a change of a dependency happen on the next event-loop turn
// (coalesced), or at once when the provider is read. Everything runs on the Qt event loop.

#include "core/provider/async_value.h"
#include "core/utils/stream.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <chrono>
#include <concepts>
#include <exception>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace wendrake {

template <typename T> using ProviderResult = std::expected<T, ProviderError>;

enum class Lifetime { autoDispose, keepAlive };

class ProviderContainer;
class Ref;
template <typename T> class Provider;
template <typename T> class AsyncProvider;
template <typename T> class StreamProvider;

// Base of every state holder whose state views bind to.
class Notifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void stateChanged();
};

// Notifiers are deleted on the event loop, never inside a call of their own.
template <typename N, typename... Args> std::shared_ptr<N> makeNotifier(Args &&...args)
{
    return std::shared_ptr<N>(new N(std::forward<Args>(args)...), [](N *n) { n->deleteLater(); });
}

namespace detail {

class ElementBase;
struct BuildScope;

class ProviderBase {
public:
    ProviderBase(QString name, Lifetime lifetime) : m_name(std::move(name)), m_lifetime(lifetime) {}
    ProviderBase(const ProviderBase &) = delete;
    ProviderBase &operator=(const ProviderBase &) = delete;
    virtual ~ProviderBase() = default;

    const QString &name() const { return m_name; }
    Lifetime lifetime() const { return m_lifetime; }

    virtual std::unique_ptr<ElementBase> createElement(ProviderContainer &container) const = 0;

private:
    QString m_name;
    Lifetime m_lifetime;
};

template <typename T> class SyncElement;
template <typename T> class AsyncElement;
template <typename T> class StreamElement;

template <typename T> struct IsNotifierPtr : std::false_type {
};
template <typename N> struct IsNotifierPtr<std::shared_ptr<N>> : std::bool_constant<std::is_base_of_v<Notifier, N>> {
};

} // namespace detail

template <typename P>
concept AnyProvider = std::derived_from<P, detail::ProviderBase> && requires
{
    typename P::Value;
};

// Replaces a provider's create function in one container (start-up values, tests).
class Override {
public:
    Override(const detail::ProviderBase *target, std::shared_ptr<const void> create)
        : m_target(target), m_create(std::move(create))
    {
    }
    const detail::ProviderBase *target() const { return m_target; }
    const std::shared_ptr<const void> &create() const { return m_create; }

private:
    const detail::ProviderBase *m_target;
    std::shared_ptr<const void> m_create;
};

// Ends a listen or watch when destroyed or closed.
class Subscription {
public:
    Subscription() = default;
    Subscription(QPointer<ProviderContainer> container, quint64 id) : m_container(std::move(container)), m_id(id) {}
    Subscription(Subscription &&other) noexcept
        : m_container(std::move(other.m_container)), m_id(std::exchange(other.m_id, 0))
    {
    }
    Subscription &operator=(Subscription &&other) noexcept
    {
        if (this != &other) {
            close();
            m_container = std::move(other.m_container);
            m_id = std::exchange(other.m_id, 0);
        }
        return *this;
    }
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    ~Subscription() { close(); }

    void close();
    bool active() const;

private:
    QPointer<ProviderContainer> m_container;
    quint64 m_id = 0;
};

// Holds an auto-dispose provider alive until closed (or until the provider is rebuilt).
class KeepAliveLink {
public:
    KeepAliveLink() = default;
    explicit KeepAliveLink(std::weak_ptr<detail::BuildScope> scope);
    void close() const;

private:
    std::weak_ptr<detail::BuildScope> m_scope;
    std::shared_ptr<bool> m_closed;
};

namespace detail {

// What one build of a provider owns; it ends when the provider is rebuilt or disposed.
struct BuildScope {
    ElementBase *element = nullptr; // null once the build is over
    QPointer<ProviderContainer> container;
    std::vector<std::function<void()>> onDispose;
    std::vector<std::function<void()>> onCancel;
    std::vector<std::function<void()>> onResume;
    std::vector<Subscription> subscriptions;
    std::vector<QMetaObject::Connection> connections;
    int keepAliveLinks = 0;
    bool cancelled = false;
};

enum class DependencyKind { value, rebuild };

class ElementBase {
public:
    ElementBase(ProviderContainer &container, const ProviderBase &provider)
        : m_container(container), m_provider(provider)
    {
    }
    virtual ~ElementBase() = default;

    const ProviderBase &provider() const { return m_provider; }
    ProviderContainer &container() const { return m_container; }
    const std::shared_ptr<BuildScope> &scope() const { return m_scope; }

    // Builds when never built or marked dirty, after bringing its dependencies up to date.
    void ensureFresh();
    void markDirty();
    void disposeBuild();

    bool listened() const { return listenerCount() > 0 || !m_dependants.empty(); }
    bool hasDependants() const { return !m_dependants.empty(); }
    bool keptAlive() const;
    bool building() const { return m_building; }
    bool dirty() const { return m_dirty; }
    // What the last build threw; kept like a value until the provider is built again.
    const std::exception_ptr &buildError() const { return m_buildError; }

    void addDependency(ElementBase *dependency, DependencyKind kind);
    virtual void removeListener(quint64 id) = 0;
    // Runs onCancel once after the last listener left.
    void cancelIfUnlistened();

protected:
    virtual void doBuild() = 0;
    // Tells listeners and dependants what the build changed, once it is over.
    virtual void buildFinished() = 0;
    virtual std::size_t listenerCount() const = 0;
    void listenerAdded();
    void listenerRemoved();
    void notifyDependants(bool rebuilt);

private:
    void rebuild();

    ProviderContainer &m_container;
    const ProviderBase &m_provider;
    std::shared_ptr<BuildScope> m_scope;
    std::vector<ElementBase *> m_dependencies;
    std::map<ElementBase *, DependencyKind> m_dependants;
    std::exception_ptr m_buildError;
    bool m_built = false;
    bool m_dirty = false;
    bool m_building = false;
};

void runScopeCallbacks(const std::vector<std::function<void()>> &callbacks);
void logListenerFailure(const QString &provider, const char *what);

template <typename V> class ValueElement : public ElementBase {
public:
    using Callback = std::function<void(const std::optional<V> &previous, const V &next)>;
    using ElementBase::ElementBase;

    // Throws what the build threw.
    const V &value()
    {
        ensureFresh();
        if (buildError())
            std::rethrow_exception(buildError());
        return *m_value;
    }
    const std::optional<V> &current() const { return m_value; }

    void addListener(quint64 id, Callback callback, QObject *owner)
    {
        m_listeners.emplace(id, Listener{std::move(callback), QPointer<QObject>(owner), owner != nullptr});
        listenerAdded();
    }
    void removeListener(quint64 id) override
    {
        if (m_listeners.erase(id) > 0)
            listenerRemoved();
    }

protected:
    std::size_t listenerCount() const override { return m_listeners.size(); }

    // During a build the change is told once the build is over, so listeners may read the provider.
    void setValue(V next, bool rebuilt)
    {
        if (building()) {
            if (!m_pending)
                m_pending = m_value;
            m_value = std::move(next);
            return;
        }
        std::optional<V> previous = std::exchange(m_value, std::move(next));
        if (previous && differs(*previous, *m_value))
            changed(previous, rebuilt);
    }

    void buildFinished() override
    {
        if (!m_pending)
            return;
        // A first value is news to nobody: whoever depends on it is reading it right now.
        std::optional<V> previous = std::move(*m_pending);
        m_pending.reset();
        if (previous && differs(*previous, *m_value))
            changed(previous, true);
    }

    void changed(const std::optional<V> &previous, bool rebuilt)
    {
        const V next = *m_value;
        std::vector<quint64> ids;
        for (const auto &entry : m_listeners)
            ids.push_back(entry.first);
        for (quint64 id : ids) {
            auto it = m_listeners.find(id);
            if (it == m_listeners.end() || (it->second.hasOwner && !it->second.owner))
                continue;
            const Callback callback = it->second.callback;
            try {
                callback(previous, next);
            } catch (const std::exception &e) {
                logListenerFailure(provider().name(), e.what());
            }
        }
        notifyDependants(rebuilt);
    }

    std::optional<V> m_value;

private:
    std::optional<std::optional<V>> m_pending;

    static bool differs(const V &a, const V &b)
    {
        if constexpr (std::equality_comparable<V>)
            return !(a == b);
        else
            return true;
    }

    struct Listener {
        Callback callback;
        QPointer<QObject> owner;
        bool hasOwner;
    };
    std::map<quint64, Listener> m_listeners;
};

// Wakes a waiting future() on the event loop.
class Waiter : public QObject {
    Q_OBJECT
public:
    void wake() { QMetaObject::invokeMethod(this, &Waiter::woken, Qt::QueuedConnection); }
signals:
    void woken();
};

} // namespace detail

// The handle a provider's build gets: its way to the container and to its own lifecycle.
// Copies share the build; once the build is over (rebuilt or disposed), watch and read throw
// std::logic_error and the other calls do nothing. Asynchronous builds take it by value.
class Ref {
public:
    explicit Ref(std::shared_ptr<detail::BuildScope> scope) : m_scope(std::move(scope)) {}

    bool mounted() const { return m_scope && m_scope->element && m_scope->container; }

    // The value, and a rebuild of this provider whenever it changes.
    template <AnyProvider P> typename P::Value watch(const P &provider);
    // The value, without following it.
    template <AnyProvider P> typename P::Value read(const P &provider);
    // Awaits an asynchronous provider; this provider is rebuilt when that one is rebuilt.
    template <typename T> QCoro::Task<ProviderResult<T>> future(const AsyncProvider<T> &provider);
    template <typename T> QCoro::Task<ProviderResult<T>> future(const StreamProvider<T> &provider);
    // Listens for as long as this build lasts.
    template <AnyProvider P>
    void listen(const P &provider,
                std::function<void(const std::optional<typename P::Value> &, const typename P::Value &)> callback,
                bool fireImmediately = false);

    KeepAliveLink keepAlive();
    // Keeps an auto-dispose provider for the delay after its last listener left; a listener that
    // comes back, or the provider's disposal, cancels the timer.
    void disposeDelay(std::chrono::milliseconds delay);
    void onDispose(std::function<void()> callback);
    void onCancel(std::function<void()> callback);
    void onResume(std::function<void()> callback);

    void invalidateSelf();
    void invalidate(const detail::ProviderBase &provider);

    ProviderContainer &container() const;

private:
    detail::ElementBase &self() const;

    std::shared_ptr<detail::BuildScope> m_scope;
};

namespace detail {

// A descriptor with its create function, which an Override replaces.
template <typename V, typename C> class CreatingProvider : public ProviderBase {
public:
    using Value = V;
    using Create = C;

    CreatingProvider(QString name, Lifetime lifetime, Create create)
        : ProviderBase(std::move(name), lifetime), m_create(std::move(create))
    {
    }

    const Create &create() const { return m_create; }
    Override overrideWith(Create create) const
    {
        return Override(this, std::make_shared<const Create>(std::move(create)));
    }

private:
    Create m_create;
};

} // namespace detail

template <typename T> class Provider : public detail::CreatingProvider<T, std::function<T(Ref &)>> {
public:
    using detail::CreatingProvider<T, std::function<T(Ref &)>>::CreatingProvider;

    Override overrideWithValue(T value) const
    {
        return this->overrideWith([value = std::move(value)](Ref &) { return value; });
    }

    std::unique_ptr<detail::ElementBase> createElement(ProviderContainer &container) const override;
};

template <typename T>
class AsyncProvider
    : public detail::CreatingProvider<AsyncValue<T>, std::function<QCoro::Task<ProviderResult<T>>(Ref)>> {
public:
    using detail::CreatingProvider<AsyncValue<T>, std::function<QCoro::Task<ProviderResult<T>>(Ref)>>::CreatingProvider;

    Override overrideWithValue(T value) const
    {
        return this->overrideWith([value = std::move(value)](Ref) { return ready(value); });
    }

    std::unique_ptr<detail::ElementBase> createElement(ProviderContainer &container) const override;

private:
    static QCoro::Task<ProviderResult<T>> ready(T value) { co_return value; }
};

// A provider whose value follows a Stream: loading until the first value, then each value or
// error as it comes (the previous value stays readable while a rebuild loads). The stream's
// listening ends with the build.
template <typename T>
class StreamProvider : public detail::CreatingProvider<AsyncValue<T>, std::function<Stream<T>(Ref &)>> {
public:
    using detail::CreatingProvider<AsyncValue<T>, std::function<Stream<T>(Ref &)>>::CreatingProvider;

    std::unique_ptr<detail::ElementBase> createElement(ProviderContainer &container) const override;
};

namespace detail {

template <typename P, typename Arg, typename Create> class Family {
public:
    Family(QString name, Lifetime lifetime, Create create)
        : m_name(std::move(name)), m_lifetime(lifetime), m_create(std::move(create))
    {
    }
    Family(const Family &) = delete;
    Family &operator=(const Family &) = delete;

    const P &operator()(const Arg &arg) const
    {
        auto &slot = m_instances[arg];
        if (!slot)
            slot = std::make_unique<P>(m_name, m_lifetime, [this, arg](auto &&ref) {
                return m_create(std::forward<decltype(ref)>(ref), arg);
            });
        return *slot;
    }

private:
    QString m_name;
    Lifetime m_lifetime;
    Create m_create;
    mutable std::map<Arg, std::unique_ptr<P>> m_instances;
};

} // namespace detail

// One provider per argument: family(arg) gives the same provider for equal arguments.
template <typename T, typename Arg>
using FamilyProvider = detail::Family<Provider<T>, Arg, std::function<T(Ref &, const Arg &)>>;
template <typename T, typename Arg>
using AsyncFamilyProvider =
    detail::Family<AsyncProvider<T>, Arg, std::function<QCoro::Task<ProviderResult<T>>(Ref, Arg)>>;

class ProviderContainer : public QObject {
    Q_OBJECT
public:
    explicit ProviderContainer(std::vector<Override> overrides = {}, QObject *parent = nullptr);
    // Disposes every provider, dependants before what they depend on.
    ~ProviderContainer() override;

    template <typename T> T read(const Provider<T> &provider) { return typed(provider).value(); }
    template <typename T> AsyncValue<T> read(const AsyncProvider<T> &provider) { return typed(provider).value(); }
    template <typename T> AsyncValue<T> read(const StreamProvider<T> &provider) { return typed(provider).value(); }

    // The data or error of the current build; waits while it loads.
    template <typename T> QCoro::Task<ProviderResult<T>> future(const AsyncProvider<T> &provider)
    {
        return futureOf<T>(provider);
    }
    // The next value or error of a stream provider; the current one when it is not loading.
    template <typename T> QCoro::Task<ProviderResult<T>> future(const StreamProvider<T> &provider)
    {
        return futureOf<T>(provider);
    }

    // callback(previous, next) on every change; with fireImmediately once at once with no previous.
    template <AnyProvider P>
    [[nodiscard]] Subscription
    listen(const P &provider,
           std::function<void(const std::optional<typename P::Value> &, const typename P::Value &)> callback,
           bool fireImmediately = false)
    {
        return subscribe(provider, std::move(callback), nullptr, fireImmediately);
    }

    // callback(next) on every change while owner lives and the handle is kept.
    template <AnyProvider P>
    [[nodiscard]] Subscription watch(const P &provider, QObject *owner,
                                     std::function<void(const typename P::Value &)> callback)
    {
        return subscribe(
            provider, [callback = std::move(callback)](const auto &, const auto &next) { callback(next); }, owner,
            false);
    }

    void invalidate(const detail::ProviderBase &provider);
    // Whether the provider is built (and not yet disposed) in this container.
    bool exists(const detail::ProviderBase &provider) const;

private:
    friend class detail::ElementBase;
    friend class Ref;
    friend class Subscription;
    friend class KeepAliveLink;
    template <typename T> friend class detail::SyncElement;
    template <typename T> friend class detail::AsyncElement;
    template <typename T> friend class detail::StreamElement;

    detail::ElementBase &element(const detail::ProviderBase &provider);
    template <AnyProvider P> detail::ValueElement<typename P::Value> &typed(const P &provider)
    {
        return static_cast<detail::ValueElement<typename P::Value> &>(element(provider));
    }
    template <AnyProvider P>
    Subscription subscribe(const P &provider,
                           std::function<void(const std::optional<typename P::Value> &, const typename P::Value &)> cb,
                           QObject *owner, bool fireImmediately);

    template <typename T, AnyProvider P> QCoro::Task<ProviderResult<T>> futureOf(const P &provider);
    const void *overrideFor(const detail::ProviderBase &provider) const;
    void schedule(const detail::ProviderBase &provider);
    void flush();
    void unsubscribe(quint64 id);
    bool subscribed(quint64 id) const { return m_subscriptions.contains(id); }

    std::unordered_map<const detail::ProviderBase *, std::shared_ptr<const void>> m_overrides;
    std::unordered_map<const detail::ProviderBase *, std::unique_ptr<detail::ElementBase>> m_elements;
    std::unordered_map<quint64, std::pair<const detail::ProviderBase *, QMetaObject::Connection>> m_subscriptions;
    std::set<const detail::ProviderBase *> m_pending;
    quint64 m_nextId = 1;
    bool m_flushQueued = false;
    bool m_disposing = false;
};

// ---- implementation of the templates

namespace detail {

template <typename T> class SyncElement : public ValueElement<T> {
public:
    SyncElement(ProviderContainer &container, const Provider<T> &provider)
        : ValueElement<T>(container, provider), m_provider(provider)
    {
    }

protected:
    void doBuild() override
    {
        const void *override = this->container().overrideFor(m_provider);
        const auto &create =
            override ? *static_cast<const typename Provider<T>::Create *>(override) : m_provider.create();
        Ref ref(this->scope());
        T value = create(ref);
        if constexpr (IsNotifierPtr<T>::value) {
            if (value)
                this->scope()->connections.push_back(QObject::connect(value.get(), &Notifier::stateChanged,
                                                                      [this] { this->changed(this->m_value, false); }));
        }
        this->setValue(std::move(value), true);
    }

private:
    const Provider<T> &m_provider;
};

template <typename T> class AsyncElement : public ValueElement<AsyncValue<T>> {
public:
    AsyncElement(ProviderContainer &container, const AsyncProvider<T> &provider)
        : ValueElement<AsyncValue<T>>(container, provider), m_provider(provider)
    {
    }

    void settle(ProviderResult<T> result)
    {
        auto next = result ? AsyncValue<T>::data(std::move(*result)) : AsyncValue<T>::error(std::move(result.error()));
        this->setValue(std::move(next), false);
    }

protected:
    void doBuild() override
    {
        const void *override = this->container().overrideFor(m_provider);
        const auto &create =
            override ? *static_cast<const typename AsyncProvider<T>::Create *>(override) : m_provider.create();
        const auto &previous = this->m_value;
        this->setValue(previous ? previous->asLoading() : AsyncValue<T>::loading(), true);
        try {
            run(this->scope(), create(Ref(this->scope())));
        } catch (const std::exception &e) {
            settle(std::unexpected(ProviderError{QString::fromUtf8(e.what())}));
        }
    }

private:
    static QCoro::Task<void> run(std::weak_ptr<BuildScope> scope, QCoro::Task<ProviderResult<T>> task)
    {
        std::optional<ProviderResult<T>> result;
        try {
            result = co_await std::move(task);
        } catch (const std::exception &e) {
            result = std::unexpected(ProviderError{QString::fromUtf8(e.what())});
        } catch (...) {
            result = std::unexpected(ProviderError{QStringLiteral("unknown error")});
        }
        const auto live = scope.lock();
        if (!live || !live->element)
            co_return;
        static_cast<AsyncElement *>(live->element)->settle(std::move(*result));
    }

    const AsyncProvider<T> &m_provider;
};

template <typename T> class StreamElement : public ValueElement<AsyncValue<T>> {
public:
    StreamElement(ProviderContainer &container, const StreamProvider<T> &provider)
        : ValueElement<AsyncValue<T>>(container, provider), m_provider(provider)
    {
    }

protected:
    void doBuild() override
    {
        const void *override = this->container().overrideFor(m_provider);
        const auto &create =
            override ? *static_cast<const typename StreamProvider<T>::Create *>(override) : m_provider.create();
        const auto &previous = this->m_value;
        this->setValue(previous ? previous->asLoading() : AsyncValue<T>::loading(), true);
        Ref ref(this->scope());
        Stream<T> stream = create(ref);
        std::weak_ptr<BuildScope> weak = this->scope();
        StreamSink<T> sink;
        sink.onValue = [weak](T value) {
            if (auto live = weak.lock(); live && live->element)
                static_cast<StreamElement *>(live->element)->setValue(AsyncValue<T>::data(std::move(value)), false);
        };
        sink.onError = [weak](const Error &error) {
            if (auto live = weak.lock(); live && live->element)
                static_cast<StreamElement *>(live->element)
                    ->setValue(AsyncValue<T>::error(ProviderError{error.toString()}), false);
        };
        auto subscription = std::make_shared<StreamSubscription>(stream.listen(std::move(sink)));
        this->scope()->onDispose.push_back([subscription] { subscription->cancel(); });
    }

private:
    const StreamProvider<T> &m_provider;
};

} // namespace detail

template <typename T>
std::unique_ptr<detail::ElementBase> Provider<T>::createElement(ProviderContainer &container) const
{
    return std::make_unique<detail::SyncElement<T>>(container, *this);
}

template <typename T>
std::unique_ptr<detail::ElementBase> AsyncProvider<T>::createElement(ProviderContainer &container) const
{
    return std::make_unique<detail::AsyncElement<T>>(container, *this);
}

template <typename T>
std::unique_ptr<detail::ElementBase> StreamProvider<T>::createElement(ProviderContainer &container) const
{
    return std::make_unique<detail::StreamElement<T>>(container, *this);
}

template <AnyProvider P>
Subscription ProviderContainer::subscribe(
    const P &provider, std::function<void(const std::optional<typename P::Value> &, const typename P::Value &)> cb,
    QObject *owner, bool fireImmediately)
{
    auto &e = typed(provider);
    const typename P::Value current = e.value();
    const quint64 id = m_nextId++;
    QMetaObject::Connection ownerGone;
    if (owner)
        ownerGone = QObject::connect(owner, &QObject::destroyed, this, [this, id] { unsubscribe(id); });
    m_subscriptions.emplace(id, std::make_pair(&provider, ownerGone));
    e.addListener(id, cb, owner);
    if (fireImmediately)
        cb(std::nullopt, current);
    return Subscription(QPointer<ProviderContainer>(this), id);
}

template <typename T, AnyProvider P> QCoro::Task<ProviderResult<T>> ProviderContainer::futureOf(const P &provider)
{
    QPointer<ProviderContainer> self(this);
    auto waiter = std::make_unique<detail::Waiter>();
    QObject::connect(this, &QObject::destroyed, waiter.get(), &detail::Waiter::wake);
    detail::Waiter *w = waiter.get();
    Subscription keep = listen(provider, [w](const auto &, const AsyncValue<T> &next) {
        if (!next.isLoading())
            w->wake();
    });
    AsyncValue<T> state = read(provider);
    while (state.isLoading()) {
        co_await qCoro(w, &detail::Waiter::woken);
        if (!self)
            co_return std::unexpected(ProviderError{QStringLiteral("the provider container was disposed")});
        state = self->read(provider);
    }
    if (state.hasError())
        co_return std::unexpected(*state.error());
    co_return *state.value();
}

template <AnyProvider P> typename P::Value Ref::watch(const P &provider)
{
    auto &dependency = container().typed(provider);
    self().addDependency(&dependency, detail::DependencyKind::value);
    return dependency.value();
}

template <typename T> QCoro::Task<ProviderResult<T>> Ref::future(const StreamProvider<T> &provider)
{
    auto &dependency = container().typed(provider);
    self().addDependency(&dependency, detail::DependencyKind::rebuild);
    return container().future(provider);
}

template <AnyProvider P> typename P::Value Ref::read(const P &provider)
{
    self();
    return container().read(provider);
}

template <typename T> QCoro::Task<ProviderResult<T>> Ref::future(const AsyncProvider<T> &provider)
{
    auto &dependency = container().typed(provider);
    self().addDependency(&dependency, detail::DependencyKind::rebuild);
    return container().future(provider);
}

template <AnyProvider P>
void Ref::listen(const P &provider,
                 std::function<void(const std::optional<typename P::Value> &, const typename P::Value &)> callback,
                 bool fireImmediately)
{
    self();
    m_scope->subscriptions.push_back(container().listen(provider, std::move(callback), fireImmediately));
}

} // namespace wendrake
