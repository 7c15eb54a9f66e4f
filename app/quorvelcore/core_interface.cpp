/*
 * Holds the shared pieces of the core interface: the error types, the check on CoreInfoResponse
 * message types, the client slots and the start handshake. startAndConfirm subscribes to the state
 * stream, then sends Start through startOnceStopped, which repeats it while the core answers
 * INSTANCE_NOT_STOPPED. It then waits on a timer for a report that settles the outcome. A
 * Confirmation shared by the stream handlers and the coroutine buffers reports that arrive before
 * Start is accepted, replays them, and wakes the timer once a result or an error is known.
 */
#include "quorvelcore/core_interface.h"

#include "quorvelcore/proto_enums.h"

#include <QTimer>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#include <vector>

namespace wendrake {

using namespace std::chrono_literals;

CoreNotInitializedError::CoreNotInitializedError()
    : std::logic_error("the core interface is not set up yet: its clients are not assigned")
{
}

CoreStateError::CoreStateError(const QString &message) : std::runtime_error(message.toStdString())
{
}

CoreTimeoutError::CoreTimeoutError(const QString &message) : std::runtime_error(message.toStdString())
{
}

AdminPermissionRefused::AdminPermissionRefused() : std::runtime_error(text)
{
}

void checkCoreInfoResponse(const qcore::CoreInfoResponse &response, bool allowStopped)
{
    const auto type = response.messagetype();
    // EMPTY and ALREADY_STARTED always pass, and ALREADY_STOPPED passes only with allowStopped.
    // Any other type throws CoreStateError with the enum name, a colon and the core's message.
    if (type == qcore::EMPTY || type == qcore::ALREADY_STARTED || (allowStopped && type == qcore::ALREADY_STOPPED))
        return;
    throw CoreStateError(protoEnumName(type) + QStringLiteral(": ") + QString::fromStdString(response.message()));
}

qcore::StartRequest makeStartRequest(const StartRequestArgs &args)
{
    qcore::StartRequest request;
    request.set_configpath(args.configPath.toStdString());
    request.set_configname(args.configName.toStdString());
    request.set_disablememorylimit(args.disableMemoryLimit);
    return request;
}

// ---- CoreInterface

CoreInterface::CoreInterface(QObject *parent) : QObject(parent)
{
}

CoreInterface::~CoreInterface() = default;

std::shared_ptr<const CoreClient> CoreInterface::fgClient() const
{
    // A missing client is a setup-order mistake, so it throws a logic_error subclass rather than
    // returning null.
    if (!m_fgClient)
        throw CoreNotInitializedError();
    return m_fgClient;
}

std::shared_ptr<const CoreClient> CoreInterface::bgClient() const
{
    if (!m_bgClient)
        throw CoreNotInitializedError();
    return m_bgClient;
}

void CoreInterface::assignForegroundClient(std::shared_ptr<const CoreClient> client)
{
    // The background client follows the foreground one while it is unset or the same pointer. Once
    // a different background client is set, replacing the foreground one leaves it alone, and no
    // clientChanges is emitted here either way.
    const bool follows = !m_bgClient || m_bgClient == m_fgClient;
    m_fgClient = std::move(client);
    if (follows)
        m_bgClient = m_fgClient;
}

void CoreInterface::assignBackgroundClient(std::shared_ptr<const CoreClient> client)
{
    // Assigning the pointer already held changes nothing and emits no clientChanges.
    if (client == m_bgClient)
        return;
    m_bgClient = std::move(client);
    emit clientChanges();
}

void CoreInterface::setManagedStatus(CoreStatus status)
{
    // managedStatusChanged is emitted on every call, even when the status is unchanged.
    m_managedStatus = std::move(status);
    emit managedStatusChanged(m_managedStatus);
}

// ---- start handshake

const StartHandshakeLimits &StartHandshakeLimits::defaults()
{
    // A function-local static built once from the member defaults; every call returns the same
    // object.
    static const StartHandshakeLimits limits;
    return limits;
}

QCoro::Task<qcore::CoreInfoResponse> startOnceStopped(CoreClient client, qcore::StartRequest request,
                                                      StartHandshakeLimits limits)
{
    // The deadline limits only the retries. A Start already sent runs to its own confirmWithin
    // timeout, and an INSTANCE_NOT_STOPPED that arrives after the deadline is returned as is.
    const auto deadline = std::chrono::steady_clock::now() + limits.retryWindow;
    // A Start that never comes back must not hold the connection forever.
    CallOptions options;
    options.timeout = limits.confirmWithin;
    for (;;) {
        auto reply = co_await client.start(request, options);
        // A transport failure ends the loop at once, with no retry.
        if (!reply)
            throw GrpcError(reply.error());
        // Any other message type, including EMPTY for an accepted Start, goes back to the caller
        // to judge.
        if (knownOrZero(reply->messagetype()) != qcore::INSTANCE_NOT_STOPPED ||
            std::chrono::steady_clock::now() >= deadline)
            co_return *reply;
        co_await QCoro::sleepFor(limits.retryInterval);
    }
}

QCoro::Task<qcore::CoreInfoResponse> startOnceStopped(CoreClient client, qcore::StartRequest request)
{
    return startOnceStopped(std::move(client), std::move(request), StartHandshakeLimits::defaults());
}

namespace {

constexpr auto kStoppedWhileStarting = "the core stopped while it started";

qcore::CoreInfoResponse stoppedWhileStarting(const qcore::CoreInfoResponse &report)
{
    // Only an EMPTY message type is rewritten; a report that already names its reason passes
    // through. The rewrite marks it STOPPED with INSTANCE_NOT_STARTED. It keeps the core's message
    // if there is one, and uses kStoppedWhileStarting otherwise.
    if (knownOrZero(report.messagetype()) != qcore::EMPTY)
        return report;
    qcore::CoreInfoResponse out;
    out.set_corestate(qcore::STOPPED);
    out.set_messagetype(qcore::INSTANCE_NOT_STARTED);
    out.set_message(report.message().empty() ? std::string(kStoppedWhileStarting) : report.message());
    return out;
}

// What the state stream has told so far. Handlers and the coroutine share it.
struct Confirmation {
    struct Report {
        qcore::CoreInfoResponse value;
        bool first; // the stream's opening report: the state before our Start
    };
    std::vector<Report> early; // arrived before Start was accepted
    // Counts every report, buffered or not, so only the stream's very first report has first set.
    int received = 0;
    bool accepted = false;
    bool startingSeen = false;
    std::optional<qcore::CoreInfoResponse> result;
    std::optional<grpc::Status> error;
    QTimer *wake = nullptr;

    bool decided() const { return result || error; }

    void take(const qcore::CoreInfoResponse &report, bool first, bool fresh)
    {
        // The first report that settles the outcome wins, and later ones are ignored.
        if (result)
            return;
        switch (knownOrZero(report.corestate())) {
        case qcore::STARTING:
            startingSeen = true;
            break;
        case qcore::STARTED:
        case qcore::WAITING:
        case qcore::NO_AVAILABLE_PROXIES:
            result = report;
            break;
        case qcore::STOPPED:
            // Before STARTING a STOPPED is normally the old state replayed. One
            // that comes later than that, after the core took our Start, and
            // says why is the core giving up without ever starting.
            if (startingSeen ||
                (fresh && !first && (knownOrZero(report.messagetype()) != qcore::EMPTY || !report.message().empty())))
                result = stoppedWhileStarting(report);
            break;
        default: // STOPPING, HOT_RELOADING
            break;
        }
    }

    void onReport(const qcore::CoreInfoResponse &report)
    {
        const bool first = ++received == 1;
        // Before accept the coroutine cannot yet tell an old run's replayed STOPPED from a new
        // one, so reports only queue.
        if (!accepted) {
            early.push_back({report, first});
            return;
        }
        take(report, first, true);
        if (result)
            wakeUp();
    }

    void onEnd(const grpc::Status &status)
    {
        // a quiet end leaves the wait to its limit
        if (status.ok() || result || error)
            return;
        error = status;
        // An error is recorded even before accept. The timer is woken only after accept, and
        // decided() already shows the error when the wait would begin.
        if (accepted)
            wakeUp();
    }

    void accept()
    {
        accepted = true;
        for (const auto &report : early)
            take(report.value, report.first, false);
        early.clear();
    }

    void wakeUp()
    {
        if (wake)
            wake->start(0);
    }
};

} // namespace

QCoro::Task<qcore::CoreInfoResponse> startAndConfirm(CoreClient client, qcore::StartRequest request,
                                                     StartHandshakeLimits limits)
{
    auto confirmation = std::make_shared<Confirmation>();
    StreamHandlers<qcore::CoreInfoResponse> handlers;
    handlers.onItem = [confirmation](qcore::CoreInfoResponse report) { confirmation->onReport(report); };
    handlers.onDone = [confirmation](const grpc::Status &status) { confirmation->onEnd(status); };
    const qcommon::Empty empty;
    // Subscribed first, so that no state change between Start and the stream is lost.
    auto states = client.coreInfoListener(empty, std::move(handlers));

    qcore::CoreInfoResponse started;
    try {
        started = co_await startOnceStopped(client, request, limits);
    } catch (...) {
        states.cancel();
        throw;
    }
    // A non-EMPTY answer, ALREADY_STARTED included, is returned without waiting for states; only
    // an EMPTY Start goes on to confirmation.
    if (knownOrZero(started.messagetype()) != qcore::EMPTY) {
        states.cancel();
        co_return started;
    }

    confirmation->accept();
    // The replay inside accept may already have decided, and then there is no wait.
    if (!confirmation->decided()) {
        QTimer wake;
        wake.setSingleShot(true);
        wake.setTimerType(Qt::PreciseTimer); // a coarse timer may end the wait early
        // The timer lives in this coroutine frame. wake is cleared right after the await, so
        // wakeUp finds null once the frame moves on.
        confirmation->wake = &wake;
        wake.start(limits.confirmWithin);
        // Ends on the limit or on wakeUp's start(0), whichever fires first.
        co_await qCoro(&wake, &QTimer::timeout);
        confirmation->wake = nullptr;
    }
    states.cancel();
    // A result takes precedence over a stream error recorded alongside it.
    if (confirmation->result)
        co_return *confirmation->result;
    if (confirmation->error)
        throw GrpcError(*confirmation->error);
    // The limit is printed in seconds. For example, a confirmWithin of 7500 ms gives "within 7.5
    // s".
    throw CoreTimeoutError(QStringLiteral("the core did not confirm the start within %1 s")
                               .arg(double(limits.confirmWithin.count()) / 1000.0, 0, 'g', 6));
}

QCoro::Task<qcore::CoreInfoResponse> startAndConfirm(CoreClient client, qcore::StartRequest request)
{
    return startAndConfirm(std::move(client), std::move(request), StartHandshakeLimits::defaults());
}

} // namespace wendrake
