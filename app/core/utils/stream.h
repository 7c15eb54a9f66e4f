/*
 * Provides a small push-based stream model. A Stream wraps a function that takes a StreamSink of
 * callbacks, starts delivering to it and returns a StreamSubscription; that subscription runs its
 * cancel function at most once, from cancel() or its destructor. StreamController keeps its
 * listeners, replay value and hooks in a shared State, and its stream() holds only a weak pointer
 * to it, so a listen after the controller is gone is told done at once. map and handleExceptions
 * build new Streams that wrap the sink and listen to the source again on every listen. Delivery is
 * synchronous: add, addError and close call the sinks directly, in the order they were added.
 */
#pragma once

#include "core/model/failures.h"

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace wendrake {

// Ends a listening when it goes out of scope. Move-only; cancel() is idempotent.
class StreamSubscription {
public:
    StreamSubscription() = default;
    explicit StreamSubscription(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    // Takes over the other's cancel function and leaves the other inactive, so its destructor does
    // nothing.
    StreamSubscription(StreamSubscription &&other) noexcept : m_cancel(std::exchange(other.m_cancel, nullptr)) {}
    StreamSubscription &operator=(StreamSubscription &&other) noexcept
    {
        if (this != &other) {
            // Ends this object's own listening before taking the other's, so assigning over an
            // active subscription cannot leave a listener behind.
            cancel();
            m_cancel = std::exchange(other.m_cancel, nullptr);
        }
        return *this;
    }
    StreamSubscription(const StreamSubscription &) = delete;
    StreamSubscription &operator=(const StreamSubscription &) = delete;
    ~StreamSubscription() { cancel(); }

    void cancel()
    {
        // The exchange clears m_cancel before the call, so a second cancel() or the destructor,
        // even when reached from inside the callback, finds nothing left to run.
        if (auto cancel = std::exchange(m_cancel, nullptr))
            cancel();
    }
    // False for a default-constructed subscription, after cancel() and after a move-out, and also
    // for what a closed controller's stream returns.
    bool isActive() const { return bool(m_cancel); }

private:
    std::function<void()> m_cancel;
};

// What a listener is told. Any of the three may be empty.
template <typename T> struct StreamSink {
    std::function<void(T)> onValue = nullptr;
    std::function<void(const Error &)> onError = nullptr;
    std::function<void()> onDone = nullptr;
};

// A stream of values, errors and one end, on the event loop's thread. Each
// listen() starts a listening of its own; a shared source is a StreamController.
template <typename T> class Stream {
public:
    using ListenFn = std::function<StreamSubscription(StreamSink<T>)>;

    Stream() = default;
    explicit Stream(ListenFn listen) : m_listen(std::move(listen)) {}

    StreamSubscription listen(StreamSink<T> sink) const
    {
        // A default-constructed Stream has no source: each listener is told done straight away and
        // gets an inactive subscription.
        if (!m_listen) {
            if (sink.onDone)
                sink.onDone();
            return {};
        }
        return m_listen(std::move(sink));
    }
    StreamSubscription listen(std::function<void(T)> onValue) const
    {
        StreamSink<T> sink;
        sink.onValue = std::move(onValue);
        return listen(std::move(sink));
    }

    // Each listen of the result listens to the source with a sink whose onValue applies f, while
    // errors and the end pass through unchanged. For example, mapping a Stream<int> with
    // QString::number turns the value 3 into "3" for the listener.
    template <typename F> auto map(F f) const -> Stream<std::invoke_result_t<F, T>>
    {
        using U = std::invoke_result_t<F, T>;
        // Copies the source's listen function, so the mapped stream works even after this Stream
        // object is gone.
        auto listenSource = m_listen;
        return Stream<U>([listenSource, f](StreamSink<U> sink) {
            StreamSink<T> mapped;
            // f is called only when the listener has an onValue, and once per value for each
            // listening.
            mapped.onValue = [f, onValue = sink.onValue](T value) {
                if (onValue)
                    onValue(f(std::move(value)));
            };
            mapped.onError = sink.onError;
            mapped.onDone = sink.onDone;
            return Stream<T>(listenSource).listen(std::move(mapped));
        });
    }

private:
    ListenFn m_listen;
};

// A broadcast source. Values reach the listeners present at the time; with
// `replay` a new listener first gets the latest value. onFirstListener and
// onLastListenerGone let a source run only while someone listens.
template <typename T> class StreamController {
public:
    // replay decides whether add() stores each value. initial seeds latest() even without replay,
    // but listeners receive the latest value only when replay is on.
    struct Options {
        bool replay = false;
        std::optional<T> initial = std::nullopt;
    };

    StreamController() : StreamController(Options{}) {}
    explicit StreamController(Options options) : m_state(std::make_shared<State>())
    {
        m_state->replay = options.replay;
        m_state->latest = std::move(options.initial);
    }
    StreamController(const StreamController &) = delete;
    StreamController &operator=(const StreamController &) = delete;

    // onFirst runs when a listener joins an empty list, after its replay value. onLastGone runs
    // when a cancel empties the list while the controller is still open.
    void setOnFirstListener(std::function<void()> f) { m_state->onFirst = std::move(f); }
    void setOnLastListenerGone(std::function<void()> f) { m_state->onLastGone = std::move(f); }

    void add(T value)
    {
        // Values sent after close() are dropped.
        if (m_state->closed)
            return;
        // latest is set before delivery, so a listener that joins during this round receives the
        // value through replay.
        if (m_state->replay)
            m_state->latest = value;
        // Loops over a copy because a callback may listen or cancel. stillListening skips entries
        // cancelled earlier in the same round, and listeners added during the round are not in the
        // copy.
        for (const auto &[id, sink] : snapshot())
            if (stillListening(id) && sink.onValue)
                sink.onValue(value);
    }
    // Errors are not stored for replay and do not end any listening.
    void addError(const Error &error)
    {
        if (m_state->closed)
            return;
        for (const auto &[id, sink] : snapshot())
            if (stillListening(id) && sink.onError)
                sink.onError(error);
    }
    // Ends every listening; later listeners are told at once.
    void close()
    {
        if (m_state->closed)
            return;
        // closed is set first, so an add or close called from an onDone is ignored.
        m_state->closed = true;
        // The list is emptied before any onDone runs, so a cancel made inside onDone removes
        // nothing and onLastGone stays silent.
        auto listeners = std::exchange(m_state->listeners, {});
        for (const auto &[id, sink] : listeners)
            if (sink.onDone)
                sink.onDone();
    }

    bool hasListener() const { return !m_state->listeners.empty(); }
    bool isClosed() const { return m_state->closed; }
    const std::optional<T> &latest() const { return m_state->latest; }

    Stream<T> stream() const
    {
        // The stream holds only a weak pointer, so it does not keep the controller's state alive.
        std::weak_ptr<State> weak = m_state;
        return Stream<T>([weak](StreamSink<T> sink) -> StreamSubscription {
            auto state = weak.lock();
            // After close, or once the controller is gone, a new listener gets the replayed value
            // (only while the state still exists), then done, then an inactive subscription.
            if (!state || state->closed) {
                if (state && state->replay && state->latest && sink.onValue)
                    sink.onValue(*state->latest);
                if (sink.onDone)
                    sink.onDone();
                return {};
            }
            // Ids start at 1 and are never reused, so a cancel removes only its own entry, even
            // when the same sink was added twice.
            const auto id = ++state->nextId;
            const bool first = state->listeners.empty();
            state->listeners.emplace_back(id, sink);
            // The replay value arrives inside listen(), before onFirst runs and before the caller
            // has the subscription.
            if (state->replay && state->latest && sink.onValue)
                sink.onValue(*state->latest);
            if (first && state->onFirst)
                state->onFirst();
            return StreamSubscription([weak, id] {
                auto state = weak.lock();
                if (!state)
                    return;
                auto &ls = state->listeners;
                const auto before = ls.size();
                std::erase_if(ls, [id](const auto &entry) { return entry.first == id; });
                // Comparing sizes keeps onLastGone silent when nothing was removed, for example
                // when the cancel comes after close() has already emptied the list.
                if (before != ls.size() && ls.empty() && !state->closed && state->onLastGone)
                    state->onLastGone();
            });
        });
    }

private:
    struct State {
        std::vector<std::pair<quint64, StreamSink<T>>> listeners;
        quint64 nextId = 0;
        bool closed = false;
        bool replay = false;
        std::optional<T> latest;
        std::function<void()> onFirst;
        std::function<void()> onLastGone;
    };

    // Listeners may come and go while values are delivered.
    std::vector<std::pair<quint64, StreamSink<T>>> snapshot() const { return m_state->listeners; }
    // A linear scan; the list holds only the current listeners.
    bool stillListening(quint64 id) const
    {
        for (const auto &entry : m_state->listeners)
            if (entry.first == id)
                return true;
        return false;
    }

    std::shared_ptr<State> m_state;
};

// Values become the right side, each error one left side through `onError`; an
// error does not end the result, the source's end does.
template <typename F, typename T, typename OnError>
Stream<std::expected<T, F>> handleExceptions(Stream<T> source, OnError onError)
{
    // On each listen the source is wrapped so that values and errors both arrive as onValue. The
    // listener's onError is never called by this stream, and onDone is forwarded unchanged.
    return Stream<std::expected<T, F>>([source, onError](StreamSink<std::expected<T, F>> sink) {
        StreamSink<T> wrapped;
        wrapped.onValue = [onValue = sink.onValue](T value) {
            if (onValue)
                onValue(std::expected<T, F>(std::move(value)));
        };
        wrapped.onError = [onValue = sink.onValue, onError](const Error &error) {
            if (onValue)
                onValue(std::expected<T, F>(std::unexpect, F(onError(error, std::optional<QString>()))));
        };
        wrapped.onDone = sink.onDone;
        return source.listen(std::move(wrapped));
    });
}

} // namespace wendrake
