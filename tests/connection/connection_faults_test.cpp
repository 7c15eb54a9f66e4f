// The connection state machine when things break on the way: a start-up restore whose connect
// throws, and a status stream that fails after it had reported.
#include "connection_fixture.h"

#include <gtest/gtest.h>

#include <map>

namespace wendrake {
namespace {

using namespace std::chrono_literals;

// The scripted answers, with the store's download and the alert able to break off.
class BreakingPrompts : public test::ScriptedPrompts {
public:
    int downloadsThatThrow = 0;
    bool alertThrows = false;
    std::function<void()> onDownload;
    int downloads = 0;

    QCoro::Task<std::expected<void, QString>> downloadAgain(QString) override
    {
        ++downloads;
        if (downloadsThatThrow > 0) {
            --downloadsThatThrow;
            throw std::runtime_error("the profile store went away");
        }
        if (onDownload)
            onDownload();
        co_return std::expected<void, QString>();
    }
    QCoro::Task<void> showAlert(PresentationPair pair) override
    {
        alerts.push_back(std::move(pair));
        if (alertThrows)
            throw std::runtime_error("the dialog service went away");
        co_return;
    }
};

class ConnectionFaultsTest : public test::ConnectionFixture {
protected:
    std::shared_ptr<BreakingPrompts> breaking = std::make_shared<BreakingPrompts>();

    void startBreaking(const QString &faults = {})
    {
        prompts = breaking;
        start(faults);
    }
    // A subscription whose configuration file is missing, so that a connect asks for it again.
    ProfileEntity subscriptionWithoutFile()
    {
        return storeProfile(ProfileEntity::remote(subscriptionProfile(3)), false);
    }
    static bool showing(const std::shared_ptr<ConnectionNotifier> &n, auto test)
    {
        const auto &s = n->state();
        return !s.isLoading() && !s.hasError() && s.value() && test(*s.value());
    }
    static bool connected(const ConnectionStatus &s) { return s.is<ConnectionStatus::Connected>(); }
    static bool disconnected(const ConnectionStatus &s) { return s.is<ConnectionStatus::Disconnected>(); }
};

// However the restore ends, it ends: `restoring` is cleared, and a restore that failed for good
// forgets that the user had left the connection on, so the next start does not try again.
TEST_F(ConnectionFaultsTest, ARestoreEndsAndClearsRestoringWhateverBreaks)
{
    struct Case {
        const char *name;
        const char *faults;
        bool remote;        // the configuration is missing and downloaded again
        int downloadsThatThrow;
        bool alertThrows;
        // expected
        bool connects;
        const char *logged;
    };
    const Case cases[] = {
        {"every connect throws", "", true, 3, false, false, "startup connect attempt 3 broke off"},
        {"the first connect throws", "", true, 1, false, true, "startup connect attempt 1 broke off"},
        {"the last failure's alert throws", "start-fails", false, 0, true, false,
         "startup connect attempt 3 broke off"},
        {"every start fails", "start-fails", false, 0, false, false, "startup connect attempt 2 failed, retrying"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        breaking = std::make_shared<BreakingPrompts>();
        startBreaking(QString::fromLatin1(c.faults));
        breaking->downloadsThatThrow = c.downloadsThatThrow;
        breaking->alertThrows = c.alertThrows;
        const ProfileEntity profile = c.remote ? subscriptionWithoutFile() : addProfile(1);
        breaking->onDownload = [this, id = profile.id()] { writeConfigOf(id); };
        test::run(container->read(Preferences::startedByUser)->update(true));
        const auto n = container->read(connectionNotifierProvider);
        ASSERT_TRUE(test::waitUntil([&] { return showing(n, disconnected); }));

        test::LogCapture logs;
        test::run(n->restoreConnectionOnStartup());
        ASSERT_TRUE(test::waitUntil([&] { return !n->restoring(); }, 30s));
        EXPECT_TRUE(logs.has(QString::fromLatin1(c.logged)));
        if (c.connects) {
            ASSERT_TRUE(test::waitUntil([&] { return showing(n, connected); }));
            EXPECT_TRUE(startedByUser());
        } else {
            // The end is visible and nothing is left "connecting".
            ASSERT_TRUE(test::waitUntil([&] { return !startedByUser(); }));
            ASSERT_TRUE(showing(n, disconnected)) << n->statusText().toStdString();
            EXPECT_TRUE(n->state().value()->asDisconnected()->connectionFailure.has_value());
        }
        // A failure the core reports now is no longer muted as one of the restore.
        if (c.connects) {
            test::run(container->read(connectionRepositoryProvider)->disconnect());
            ASSERT_TRUE(test::waitUntil([&] { return showing(n, disconnected); }));
        }

        service.reset();
        container.reset();
        turn();
        QDir(dirPath()).removeRecursively();
        QDir().mkpath(dirPath());
    }
}

// A repository whose status stream the test can break, as a stream that fails after reporting.
class BreakableStatusRepository : public ConnectionRepository {
public:
    using ConnectionRepository::ConnectionRepository;

    int listenings = 0;

    Stream<ConnectionStatus> watchConnectionStatus() override
    {
        const Stream<ConnectionStatus> real = ConnectionRepository::watchConnectionStatus();
        std::weak_ptr<Open> open = m_open;
        return Stream<ConnectionStatus>([this, real, open](StreamSink<ConnectionStatus> sink) {
            ++listenings;
            const auto state = open.lock();
            const int id = ++state->next;
            state->sinks[id] = sink;
            state->inner[id] = std::make_shared<StreamSubscription>(real.listen(sink));
            return StreamSubscription([open, id] {
                if (const auto s = open.lock()) {
                    s->sinks.erase(id);
                    s->inner.erase(id);
                }
            });
        });
    }
    // Every listening now fails with `error`, after the real stream is let go.
    void breakStreams(const Error &error)
    {
        const auto sinks = std::exchange(m_open->sinks, {});
        m_open->inner.clear();
        for (const auto &[id, sink] : sinks)
            if (sink.onError)
                sink.onError(error);
    }

private:
    struct Open {
        int next = 0;
        std::map<int, StreamSink<ConnectionStatus>> sinks;
        std::map<int, std::shared_ptr<StreamSubscription>> inner;
    };
    std::shared_ptr<Open> m_open = std::make_shared<Open>();
};

// After a status stream fails, the notifier shows the failure instead of the last status, follows
// the status again after a second, and is back on what the core says.
TEST_F(ConnectionFaultsTest, AStatusStreamThatFailsIsFollowedAgainAndShowsNothingStale)
{
    struct Case {
        const char *name;
        bool connectFirst;
        int breaks; // in a row, each right after the stream answered again
    };
    const Case cases[] = {
        {"after connected", true, 1},
        {"after disconnected", false, 1},
        {"again after following anew", true, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<BreakableStatusRepository> breakable;
        extraOverrides = {connectionRepositoryProvider.overrideWith([&breakable](Ref &ref) {
            auto made = std::make_shared<BreakableStatusRepository>(
                ref.container(), ref.watch(quorvelCoreServiceProvider), ref.watch(configOptionRepositoryProvider),
                *ref.watch(profilePathResolverProvider));
            breakable = made;
            return std::shared_ptr<ConnectionRepository>(made);
        })};
        startBreaking();
        addProfile(1);
        const auto n = container->read(connectionNotifierProvider);
        ASSERT_TRUE(test::waitUntil([&] { return showing(n, disconnected); }));
        if (c.connectFirst) {
            n->toggleConnection();
            ASSERT_TRUE(test::waitUntil([&] { return showing(n, connected); }));
        }
        const auto expected = c.connectFirst ? &ConnectionFaultsTest::connected : &ConnectionFaultsTest::disconnected;

        test::LogCapture logs;
        for (int i = 0; i < c.breaks; ++i) {
            const int listenings = breakable->listenings;
            QElapsedTimer clock;
            clock.start();
            breakable->breakStreams(Error(QStringLiteral("stream reset by the core")));
            // At once: no stale status, the running flag is down.
            EXPECT_TRUE(n->state().hasError());
            EXPECT_FALSE(n->isRunning());
            EXPECT_FALSE(container->read(serviceRunningProvider));
            ASSERT_TRUE(test::waitUntil([&] { return breakable->listenings > listenings; }, 5s));
            EXPECT_GE(clock.elapsed(), 900);
            ASSERT_TRUE(test::waitUntil([&] { return showing(n, expected); }));
        }
        EXPECT_TRUE(logs.has(QStringLiteral("connection status stream failed")));
        EXPECT_TRUE(logs.has(QStringLiteral("stream reset by the core")));
        EXPECT_EQ(n->isRunning(), c.connectFirst);
        // Still following: a disconnect reaches the state.
        if (c.connectFirst) {
            n->toggleConnection();
            ASSERT_TRUE(test::waitUntil([&] { return showing(n, disconnected); }));
        }

        service.reset();
        container.reset();
        breakable.reset();
        turn();
        QDir(dirPath()).removeRecursively();
        QDir().mkpath(dirPath());
    }
}

} // namespace
} // namespace wendrake
