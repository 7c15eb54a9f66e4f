/*
 * Tracks one action's outcome and fires callbacks. setFuture bumps a generation counter and moves
 * to in progress, then starts follow, which awaits the task and writes success or fail. That write
 * happens only while the object exists and no newer setFuture has come. setState emits only on a
 * real change and schedules the matching callback through a zero-delay timer.
 */
#include "core/utils/async_mutation.h"

#include "core/utils/error_text.h"

#include <QPointer>
#include <QTimer>

namespace wendrake {

// For a failure, the error text and trace are filled in; the trace is empty for every failure this
// code records.
QString toString(const AsyncMutation &state)
{
    return std::visit(
        [](const auto &s) -> QString {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, mutation::Idle>)
                return QStringLiteral("AsyncMutation.idle()");
            else if constexpr (std::is_same_v<S, mutation::InProgress>)
                return QStringLiteral("AsyncMutation.inProgress()");
            else if constexpr (std::is_same_v<S, mutation::Fail>)
                return QStringLiteral("AsyncMutation.fail(error: %1, stackTrace: %2)")
                    .arg(errorText(s.error), s.stackTrace);
            else
                return QStringLiteral("AsyncMutation.success()");
        },
        state);
}

Mutation::Mutation(OnSuccess onSuccess, OnFailure onFailure, QObject *parent)
    : QObject(parent), m_onSuccess(std::move(onSuccess)), m_onFailure(std::move(onFailure))
{
}

void Mutation::setFuture(QCoro::Task<void> action)
{
    // Each call takes a new generation; a follow coroutine started earlier compares it and drops
    // its outcome.
    const quint64 generation = ++m_generation;
    setState(mutation::InProgress{});
    // follow is not awaited: it runs until its first suspension and then finishes on its own, and
    // the QPointer becomes null if this Mutation is destroyed meanwhile.
    follow(QPointer<Mutation>(this), generation, std::move(action));
}

QCoro::Task<void> Mutation::follow(QPointer<Mutation> self, quint64 generation, QCoro::Task<void> action)
{
    AsyncMutation outcome = mutation::Success{};
    try {
        co_await std::move(action);
    } catch (...) {
        // C++ exceptions carry no trace of where they were thrown.
        outcome = mutation::Fail{std::current_exception(), QString()};
    }
    // Example: setFuture(A) takes generation 1 and setFuture(B) takes 2; when A finishes it sees 2
    // ≠ 1 and writes nothing.
    if (self && self->m_generation == generation)
        self->setState(std::move(outcome));
}

void Mutation::setOnFailure(OnFailure onFailure)
{
    m_onFailure = std::move(onFailure);
    // Rescheduled so that a failure handler set after the action failed still receives the error.
    scheduleCallback();
}

void Mutation::setState(AsyncMutation state)
{
    // Idle, InProgress and Success always compare equal to themselves, so repeating one neither
    // signals nor reruns a callback; two failures are equal only when they hold the same exception
    // pointer.
    if (state == m_state)
        return;
    m_state = std::move(state);
    emit stateChanged();
    scheduleCallback();
}

void Mutation::scheduleCallback()
{
    // After the current frame, with the state and callbacks as they are now.
    if (std::holds_alternative<mutation::Success>(m_state)) {
        // The callback is copied, so a later replacement does not change the call already queued;
        // the timer is bound to this, so destruction drops it.
        if (auto callback = m_onSuccess)
            QTimer::singleShot(0, this, [callback] { callback(); });
    } else if (const auto *fail = std::get_if<mutation::Fail>(&m_state)) {
        if (auto callback = m_onFailure)
            QTimer::singleShot(0, this, [callback, error = fail->error] { callback(error); });
    }
}

} // namespace wendrake
