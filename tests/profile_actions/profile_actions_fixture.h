/*
 * Gives the profile-action tests a provider container in which the engine, database, downloads and
 * UI host are all local and observable. SetUp gathers overrides for every dependency and builds
 * the container once: the directories and SQLite file live under the fixture directory, and the
 * core service wraps the LiveEngine client. Dialogs and reconnects go to a RecordingHost, the
 * free-profile address points at the test server, and a clock adds clockShift to system time. It
 * then opens the preferences store, sets up the core service and records each toast message as it
 * appears. Helpers read profiles through the repository's watch stream and add remote
 * subscriptions served by the SubscriptionServer.
 */
#pragma once

// A provider container over the stand-in engine, a real SQLite file, the HTTP client and a
// subscription origin on loopback; the dialogs and the reconnect are recorded.

#include "../preferences/preferences_fixture.h"
#include "support/subscription_server.h"
#include "loopback_downloads.h"
#include "core/db/db_provider.h"
#include "core/http_client/http_client_provider.h"
#include "core/notification/in_app_notification_provider.h"
#include "features/profile/data/profile_repository.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/profile/notifier/add_profile_notifier.h"
#include "features/profile/notifier/free_profiles_notifier.h"
#include "features/profile/notifier/profile_action_host.h"
#include "features/profile/notifier/update_profile_notifier.h"
#include "features/profile/worker/foreground_profiles_update_notifier.h"
#include "live_core.h"
#include "quorvelcore/facade/quorvel_core_service_provider.h"
#include "support/engine_core_interface.h"

#include <QElapsedTimer>

namespace wendrake::test {

using namespace std::chrono_literals;

// Implements each host request by appending its arguments to a public vector and finishing at
// once, so a test can count and inspect them after the action returns.
class RecordingHost : public ProfileActionHost {
public:
    std::vector<std::pair<ProfileFailure, QString>> downloadFailures;
    std::vector<AlertPresentation> alerts;
    std::vector<ProfileEntity> reconnects;

    QCoro::Task<void> showDownloadFailure(ProfileFailure failure, QString caption) override
    {
        downloadFailures.emplace_back(std::move(failure), std::move(caption));
        co_return;
    }
    QCoro::Task<void> showAlert(AlertPresentation alert) override
    {
        alerts.push_back(std::move(alert));
        co_return;
    }
    QCoro::Task<void> reconnect(ProfileEntity profile) override
    {
        reconnects.push_back(std::move(profile));
        co_return;
    }
    // Counts download-failure dialogs and alerts together; reconnects are not dialogs and are left
    // out.
    int dialogs() const { return int(downloadFailures.size() + alerts.size()); }
};

// Three proxies as a subscription body.
inline QByteArray proxyLinks(const char *prefix = "node", int count = 3)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += "vless://00000000-0000-4000-8000-00000000000" + QByteArray::number(i) + "@10.0.0." +
               QByteArray::number(i + 1) + ":443?security=tls#" + prefix + QByteArray::number(i) + "\n";
    return out;
}

class ProfileActionsFixture : public PreferencesFixture {
protected:
    void SetUp() override
    {
        // The engine must exist before the container, because the core-service override captures
        // this and reads engine when that provider is built.
        engine = std::make_unique<LiveEngine>();
        // The override below captures this shared pointer by value, so the container hands out the
        // same recorder the test inspects.
        host = std::make_shared<RecordingHost>();
        const QDir dir(dirPath());
        const QString dbFile = dir.filePath(QStringLiteral("db.sqlite"));
        std::vector<Override> overrides{
            appDirectoriesProvider.overrideWithValue(Directories{dir, QDir::temp(), dir}),
            dbProvider.overrideWith([dbFile](Ref &) { return std::make_shared<Db>(dbFile); }),
            quorvelCoreServiceProvider.overrideWith([this](Ref &ref) {
                auto client = std::make_shared<CoreClient>(engine->client());
                return std::make_shared<QuorvelCoreService>(ref.container(),
                                                            std::make_unique<EngineCoreInterface>(client));
            }),
            profileActionHostProvider.overrideWith([h = host](Ref &) -> std::shared_ptr<ProfileActionHost> { return h; }),
            freeProfilesAddressProvider.overrideWithValue(server.url(QStringLiteral("/free.json"))),
            profilesUpdateClockProvider.overrideWith([this](Ref &) -> WallClock { return [this] { return now(); }; }),
        };
        // The loopback download overrides are appended after the fixed ones; all overrides must be
        // gathered before the container is built, since it takes them only at construction.
        for (Override &o : loopbackDownloadOverrides())
            overrides.push_back(std::move(o));
        container = std::make_unique<ProviderContainer>(std::move(overrides));
        store = openStore(*container);
        // An ASSERT in SetUp returns early, so the later setup steps are skipped when the store
        // does not open.
        ASSERT_TRUE(store);
        ASSERT_TRUE(run(container->read(quorvelCoreServiceProvider)->setup()));
        toasts = container->read(inAppNotificationControllerProvider);
        toasts->setHostAttached(true);
        // Using the controller as context ties the connection to its lifetime; only showing states
        // are recorded, so hide transitions add nothing.
        toastWatch = QObject::connect(toasts.get(), &InAppNotificationController::toastChanged, toasts.get(), [this] {
            if (toasts->showing())
                shownToasts << toasts->message();
        });
    }
    void TearDown() override
    {
        // Disconnects first, because the lambda dereferences toasts, which is null after the next
        // line, while destroying the container could still emit toastChanged.
        QObject::disconnect(toastWatch);
        toasts.reset();
        container.reset();
        turn();
    }

    // The clock provider calls this on every read, so setting clockShift mid-test moves the app's
    // time at once; clockShift = 2h makes the app see two hours ahead.
    std::chrono::system_clock::time_point now() const { return std::chrono::system_clock::now() + clockShift; }

    std::shared_ptr<ProfileRepository> repository()
    {
        // On provider failure this records a non-fatal failure and returns nullptr.
        const auto handle = run(container->future(profileRepositoryProvider));
        EXPECT_TRUE(handle.has_value());
        return handle ? handle->repository : nullptr;
    }
    std::vector<ProfileEntity> profiles()
    {
        // Keeps only the first emission of the watch stream and blocks until it arrives. An error
        // result, or no emission before waitUntil gives up, yields an empty vector. The
        // subscription ends when s leaves scope.
        auto stream = repository()->watchAll();
        std::optional<ProfileResult<ProfileList>> first;
        StreamSubscription s = stream.listen([&](ProfileResult<ProfileList> v) {
            if (!first)
                first = std::move(v);
        });
        waitUntil([&] { return first.has_value(); });
        return first && *first ? (*first)->profiles : std::vector<ProfileEntity>{};
    }
    std::shared_ptr<AddProfileNotifier> adder() { return container->read(addProfileNotifierProvider); }
    // Adds a subscription served at `path` and gives the stored profile.
    RemoteProfileEntity addRemote(const QString &path, QList<QPair<QByteArray, QByteArray>> headers = {})
    {
        // Registers a 200 answer carrying the given headers and a three-proxy body before adding,
        // so the single add download finds it.
        server.answers[path] = Answer{200, std::move(headers), proxyLinks()};
        const auto before = profiles().size();
        run(adder()->addManual(server.url(path), std::nullopt));
        const auto all = profiles();
        // Exactly one new profile is expected; the remote one is then found by its URL, and a
        // default entity is returned when none matches.
        EXPECT_EQ(all.size(), before + 1);
        for (const auto &p : all)
            if (p.asRemote() && p.asRemote()->url == server.url(path))
                return *p.asRemote();
        ADD_FAILURE() << "not stored: " << path.toStdString();
        return {};
    }

    std::unique_ptr<LiveEngine> engine;
    std::shared_ptr<RecordingHost> host;
    std::unique_ptr<ProviderContainer> container;
    std::optional<PreferencesStore> store;
    std::shared_ptr<InAppNotificationController> toasts;
    QStringList shownToasts;
    QMetaObject::Connection toastWatch;
    std::chrono::system_clock::duration clockShift{};
    SubscriptionServer server;
};

} // namespace wendrake::test
