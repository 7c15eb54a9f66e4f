#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <variant>

namespace wendrake {

// The state of one user action.
namespace mutation {
struct Idle {
    bool operator==(const Idle &) const = default;
};
struct InProgress {
    bool operator==(const InProgress &) const = default;
};
struct Fail {
    std::exception_ptr error; // compared by identity
    QString stackTrace;
    bool operator==(const Fail &) const = default;
};
struct Success {
    bool operator==(const Success &) const = default;
};
} // namespace mutation

using AsyncMutation = std::variant<mutation::Idle, mutation::InProgress, mutation::Fail, mutation::Success>;

// "AsyncMutation.idle()", "AsyncMutation.fail(error: <error>, stackTrace: <trace>)", ...
QString toString(const AsyncMutation &state);

// Follows one user action for a view (a profile tile's update): idle with no action,
// in progress while it runs, then success or fail. After every change of the state or
// of the failure callback, the matching callback runs on a later event-loop turn.
class Mutation : public QObject {
    Q_OBJECT
public:
    using OnSuccess = std::function<void()>;
    using OnFailure = std::function<void(const std::exception_ptr &)>;

    explicit Mutation(OnSuccess onSuccess = {}, OnFailure onFailure = {}, QObject *parent = nullptr);

    // Follows this action from now on; the one followed before is left to finish unobserved.
    void setFuture(QCoro::Task<void> action);
    void setOnFailure(OnFailure onFailure);
    const AsyncMutation &state() const { return m_state; }

signals:
    void stateChanged();

private:
    static QCoro::Task<void> follow(QPointer<Mutation> self, quint64 generation, QCoro::Task<void> action);
    void setState(AsyncMutation state);
    void scheduleCallback();

    OnSuccess m_onSuccess;
    OnFailure m_onFailure;
    AsyncMutation m_state = mutation::Idle{};
    quint64 m_generation = 0;
};

} // namespace wendrake
