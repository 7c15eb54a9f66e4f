/*
 * Builds a provider container for connection tests. `start()` creates the engine first. It then
 * overrides the app directories, a SQLite file in the test directory, the app info, shortened
 * connection timings and the core service, which is wrapped around the engine's client. Finally it
 * opens the store and runs the service's init. `ScriptedPrompts` answers each user question from a
 * queue and counts every question, so tests can assert what was asked and stored. The profile
 * helpers insert rows through `ProfileDao` and copy a configuration the engine wrote into
 * configs/<id>.json. Every helper that reads `container` or `engine` needs `start()` first, and
 * `TearDown` drains pending events before it releases the service and the container.
 */
#pragma once

// A provider container whose core service runs the stand-in engine, whose profiles live in a real
// SQLite file and whose questions to the user are answered from a script.

#include "core/app_info/app_info.h"
#include "core/db/db_provider.h"
#include "core/preferences/general_preferences.h"
#include "features/connection/data/connection_prompts.h"
#include "features/connection/data/connection_repository.h"
#include "features/connection/notifier/connection_notifier.h"
#include "features/profile/data/profile_dao.h"
#include "features/profile/data/profile_data_mapper.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/settings/data/config_options.h"
#include "live_core.h"
#include "quorvelcore/facade/quorvel_core_service_provider.h"
#include "support/engine_core_interface.h"

#include "../preferences/preferences_fixture.h"
#include "support/test_app_info.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <deque>

namespace wendrake::test {

using namespace std::chrono_literals;

// Answers from a script and remembers what was asked.
class ScriptedPrompts : public ConnectionPrompts {
public:
    // Answers for `askVpnAdmin`, used front first. Once the queue is empty, every further ask gets
    // `connectWithAdmin`.
    std::deque<VpnChoice> vpnAnswers;
    // Answers for `askProxyAdmin`. Once the queue is empty, a default `ProxyAnswer` is returned,
    // which the repository tests' "optional, dismissed" case treats as a refusal.
    std::deque<ProxyAnswer> proxyAnswers;
    // The terms questions in the order asked; declined when empty.
    std::deque<bool> licenseAnswers;
    // Each counter goes up on every call of its ask method, whether or not a scripted answer was
    // left.
    int warpAsked = 0;
    int psiphonAsked = 0;
    int vpnAsked = 0;
    int proxyAsked = 0;
    // Counts `runWhileAdminWaiting` calls. The repository tests compare it before and after a
    // start through the elevated service.
    int waits = 0;
    // Alerts and toasts are kept in the order they arrived.
    std::vector<PresentationPair> alerts;
    QStringList toasts;
    int windowShown = 0;
    // Each profile handed to `storeProfileChoices`, so tests can read the admin preference that
    // was remembered.
    std::vector<ProfileEntity> storedChoices;

    QCoro::Task<VpnChoice> askVpnAdmin() override
    {
        ++vpnAsked;
        // The front is read before popping, so an empty queue falls back to the default without
        // touching an empty deque.
        VpnChoice answer = vpnAnswers.empty() ? VpnChoice::connectWithAdmin : vpnAnswers.front();
        if (!vpnAnswers.empty())
            vpnAnswers.pop_front();
        co_return answer;
    }
    QCoro::Task<ProxyAnswer> askProxyAdmin(std::vector<qcore::AdminNeededProxy>) override
    {
        ++proxyAsked;
        ProxyAnswer answer = proxyAnswers.empty() ? ProxyAnswer{} : proxyAnswers.front();
        if (!proxyAnswers.empty())
            proxyAnswers.pop_front();
        co_return answer;
    }
    QCoro::Task<bool> runWhileAdminWaiting(std::function<QCoro::Task<void>()> pending) override
    {
        ++waits;
        // The pending work is awaited here, so an exception from it, such as a refused service
        // start, reaches the caller. True is returned only when the work finished.
        co_await pending();
        co_return true;
    }
    // Both terms questions draw from one queue. A case that needs two answers lists them in the
    // order the questions come, e.g. {true, false} agrees to the first and declines the second.
    QCoro::Task<bool> askWarpLicense() override
    {
        ++warpAsked;
        co_return takeLicenseAnswer();
    }
    QCoro::Task<bool> askPsiphonLicense() override
    {
        ++psiphonAsked;
        co_return takeLicenseAnswer();
    }
    QCoro::Task<void> showAlert(PresentationPair pair) override
    {
        alerts.push_back(std::move(pair));
        co_return;
    }
    void showInfoToast(QString message) override { toasts << message; }
    QCoro::Task<void> showWindow() override
    {
        ++windowShown;
        co_return;
    }
    // Only records the profile and always reports success. Nothing is written to the database.
    QCoro::Task<std::expected<void, QString>> storeProfileChoices(ProfileEntity changed) override
    {
        storedChoices.push_back(std::move(changed));
        co_return std::expected<void, QString>();
    }

private:
    // An empty queue means decline. With {true}, the first call returns true and every later call
    // returns false.
    bool takeLicenseAnswer()
    {
        const bool answer = !licenseAnswers.empty() && licenseAnswers.front();
        if (!licenseAnswers.empty())
            licenseAnswers.pop_front();
        return answer;
    }
};

class ConnectionFixture : public PreferencesFixture {
protected:
    // Formats n as eight zero-padded lowercase hex digits. For example, n = 1 gives
    // 00000001-0000-4000-8000-000000000000 and n = 26 gives 0000001a-…, so distinct n give
    // distinct ids.
    static QString profileId(int n) { return QStringLiteral("%1-0000-4000-8000-000000000000").arg(n, 8, 16, QLatin1Char('0')); }

    // `iface` makes the core interface over the engine's client; null for the plain one.
    void start(const QString &faults = {},
               std::function<std::unique_ptr<EngineCoreInterface>(std::shared_ptr<const CoreClient>)> iface = {})
    {
        // The engine must exist before the container first builds the core service, because that
        // factory reads `engine->client()`.
        engine = std::make_unique<LiveEngine>(faults, engineEnvironment);
        // Made only once, so answers queued before `start()` survive and the same object serves
        // every restart within a test.
        if (!prompts)
            prompts = std::make_shared<ScriptedPrompts>();
        const QDir dir(dirPath());
        const QString dbFile = dir.filePath(QStringLiteral("db.sqlite"));
        // Moved into a local so the override lambda can own it by value; the factory runs later,
        // when the service is first read.
        auto make = std::move(iface);
        // The second timing is the restore retry unit. The notifier's restore test expects pauses
        // of one and two units, 150 + 300 = 450 ms.
        std::vector<Override> overrides{
            appDirectoriesProvider.overrideWithValue(Directories{dir, QDir::temp(), dir}),
            dbProvider.overrideWith([dbFile](Ref &) { return std::make_shared<Db>(dbFile); }),
            appInfoProvider.overrideWithValue(testAppInfo()),
            connectionTimingsProvider.overrideWithValue(ConnectionTimings{25s, 150ms}),
            quorvelCoreServiceProvider.overrideWith([this, make](Ref &ref) {
                auto client = std::make_shared<CoreClient>(engine->client());
                std::unique_ptr<EngineCoreInterface> made =
                    make ? make(client) : std::make_unique<EngineCoreInterface>(client);
                // A raw pointer is kept before ownership moves into the service. Tests read
                // `stops` and the status through `core` while `service` lives.
                core = made.get();
                auto service = std::make_shared<QuorvelCoreService>(ref.container(), std::move(made));
                service->setTimings(12s, 200ms);
                return service;
            }),
        };
        // Appended after the defaults. The panic-report test sets one here before each of its
        // starts.
        overrides.insert(overrides.end(), extraOverrides.begin(), extraOverrides.end());
        // With `scripted` false, the program's own prompts provider stays in place.
        if (scripted)
            overrides.push_back(connectionPromptsProvider.overrideWith(
                [p = prompts](Ref &) -> std::shared_ptr<ConnectionPrompts> { return p; }));
        container = std::make_unique<ProviderContainer>(std::move(overrides));
        // ASSERT returns from `start()` on failure, leaving `service` null.
        ASSERT_TRUE(openStore(*container));
        service = container->read(quorvelCoreServiceProvider);
        // The service's init is run before any test step touches the container.
        run(service->init());
    }

    // A local profile, active, with its configuration in configs/<id>.json.
    ProfileEntity addProfile(int n, bool withFile = true)
    {
        LocalProfileEntity local;
        local.id = profileId(n);
        local.active = true;
        local.name = QStringLiteral("profile %1").arg(n);
        // Uses the microsecond-truncated wall clock from `now()`.
        local.lastUpdate = now();
        return storeProfile(ProfileEntity::local(local), withFile);
    }

    // A subscription, active, not stored yet.
    static RemoteProfileEntity subscriptionProfile(int n)
    {
        // Only builds the entity; callers pass it to `storeProfile` to insert it.
        RemoteProfileEntity remote;
        remote.id = profileId(n);
        remote.active = true;
        remote.name = QStringLiteral("subscription %1").arg(n);
        remote.url = QStringLiteral("https://sub.example.net/link/%1?token=abc").arg(n);
        remote.lastUpdate = now();
        return remote;
    }

    static IsoDateTime now()
    {
        // Truncated to microseconds before it is wrapped.
        return IsoDateTime{std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()),
                           true};
    }
    QString configFileOf(const QString &id) const
    {
        return QDir(dirPath()).filePath(QStringLiteral("configs/%1.json").arg(id));
    }
    // Puts a configuration the engine can start into configs/<id>.json.
    void writeConfigOf(const QString &id) const
    {
        // `mkpath` also succeeds when configs already exists. `QFile::copy` never overwrites, so a
        // second write for the same id keeps the first file.
        QDir(dirPath()).mkpath(QStringLiteral("configs"));
        QFile::copy(engine->writeConfig(id + QStringLiteral(".src.json")), configFileOf(id));
    }

    // Stores the profile's row, and its configuration unless `withFile` is false.
    ProfileEntity storeProfile(const ProfileEntity &profile, bool withFile = true)
    {
        if (withFile)
            writeConfigOf(profile.id());
        // Uses the container's database, so `start()` must have run.
        ProfileDao dao(*container->read(dbProvider));
        const auto inserted = run(dao.insert(ProfileEntityMapper::toInsertEntry(profile)));
        // EXPECT rather than ASSERT: a failed insert fails the test, but the profile is still
        // returned.
        EXPECT_TRUE(inserted.has_value());
        return profile;
    }

    // Reads the persisted flag the notifier sets on a user connect and clears on disconnect or
    // failure.
    bool startedByUser() const { return container->read(Preferences::startedByUser)->state(); }

    void TearDown() override
    {
        // Calls still in flight (a stop's reply, a last state) land while their container lives.
        QElapsedTimer draining;
        draining.start();
        // The event loop spins for 300 ms in 20 ms slices so late replies arrive while the
        // container still exists. Resetting first would leave them nothing to land on.
        while (draining.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The service goes before the container. The panic-report test also calls this mid-test,
        // so the fixture must be ready for another `start()` afterwards.
        service.reset();
        container.reset();
        turn();
    }

    // False: the program's own prompts answer.
    bool scripted = true;
    // Added to the engine's environment.
    QProcessEnvironment engineEnvironment;
    // Applied on every `start()` until reassigned.
    std::vector<Override> extraOverrides;
    std::unique_ptr<LiveEngine> engine;
    std::shared_ptr<ScriptedPrompts> prompts;
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<QuorvelCoreService> service;
    // Not owned; it points into `service`.
    EngineCoreInterface *core = nullptr;
};

} // namespace wendrake::test
