/*
 * Implements the core contract over a client given at construction. `setup` hands that client over
 * as the foreground client unless `setupFailure` is set. `startManaged` and `stop` move the
 * managed status through starting/started and stopping/stopped, calling the core through
 * `bgClient()`. Option changes and admin checks go through `fgClient()`. Restart and reload report
 * nothing, and shutdown and dispose do nothing.
 */
#pragma once

#include "quorvelcore/core_interface.h"

#include <QTimer>

#include <QCoro/QCoroTimer>

#include <memory>

namespace wendrake::test {

using namespace std::chrono_literals;

// The contract over one engine that serves both clients: the test decides what
// the platform reports, the core decides the rest.
class EngineCoreInterface : public CoreInterface {
public:
    explicit EngineCoreInterface(std::shared_ptr<const CoreClient> client) : m_client(std::move(client)) {}

    // Non-empty text makes `setup` skip assigning the client and return the text as the failure.
    QString setupFailure;
    // Incremented before anything else, so a stop that hangs is still counted.
    int stops = 0;
    // When set, `stop` waits on a 60-second timer after reporting stopping, and so stays in that
    // state.
    bool stopHangs = false;

    void reportPlatform(CoreStatus status) { setManagedStatus(std::move(status)); }
    void useBackground(std::shared_ptr<const CoreClient> client) { assignBackgroundClient(std::move(client)); }

    QCoro::Task<QString> setup(Directories, bool) override
    {
        if (setupFailure.isEmpty())
            assignForegroundClient(m_client);
        co_return setupFailure;
    }
    QCoro::Task<void> startManaged(StartRequestArgs args) override
    {
        setManagedStatus(CoreStatus::starting());
        const auto client = bgClient();
        const qcore::CoreInfoResponse decided = co_await startAndConfirm(*client, makeStartRequest(args));
        // The started status is reported only after the core's answer has passed the check.
        checkCoreInfoResponse(decided);
        setManagedStatus(CoreStatus::started());
    }
    QCoro::Task<bool> stop() override
    {
        ++stops;
        setManagedStatus(CoreStatus::stopping());
        if (stopHangs) {
            QTimer never;
            never.start(60s);
            co_await never;
        }
        const auto client = bgClient();
        const qcommon::Empty request;
        co_await client->stop(request);
        setManagedStatus(CoreStatus::stopped());
        co_return true;
    }
    QCoro::Task<std::optional<bool>> restartManaged(StartRequestArgs) override { co_return std::nullopt; }
    QCoro::Task<std::optional<bool>> reloadManaged(StartRequestArgs) override { co_return std::nullopt; }
    QCoro::Task<void> setOptions(SingboxConfigOption options) override
    {
        qcore::ChangeQuorvelSettingsRequest request;
        request.set_quorvelsettingsjson(options.toJson().dump());
        const auto client = fgClient();
        const CallResult<qcore::CoreInfoResponse> reply = co_await client->changeQuorvelSettings(request);
        // A failed call is raised as a `GrpcError` carrying its error.
        if (!reply)
            throw GrpcError(reply.error());
        checkCoreInfoResponse(*reply, true);
    }
    Reply<qcore::NeedAdminBgServiceResponse> needAdminBgService(qcore::AdminPreference, QString, QString) override
    {
        const auto client = fgClient();
        return client->needAdminBgService(qcore::NeedAdminBgServiceRequest());
    }
    QCoro::Task<void> shutdown() override { co_return; }
    QCoro::Task<void> dispose() override { co_return; }

private:
    std::shared_ptr<const CoreClient> m_client;
};

} // namespace wendrake::test
