// The one way to quit: every source of an exit ends in the same run, which aborts the connection,
// shuts the core down and takes the window away; the launcher's session channel is one of them.
#include "connection/connection_fixture.h"
#include "core/platform/launcher_channels.h"
#include "core/splash/native_splash.h"
#include "window_fixture.h"

#include <QQmlEngine>
#include <QTest>

using namespace wendrake;
using namespace wendrake::test;
using namespace std::chrono_literals;

namespace {

class WindowExit : public WindowFixture {};

// Every answer the session channel gave.
struct Replies {
    // Holds one entry per answer, in the order the channel calls back.
    std::vector<MethodResult::Kind> kinds;
    // The returned callback captures `this`, so the Replies must outlive every call still able to
    // answer; the test waits for all three before it leaves scope.
    MethodReply reply()
    {
        return [this](const MethodResult &result) { kinds.push_back(result.kind); };
    }
};

// The stand-in engine's connection; the window comes from the start-up splash, as in the program.
class ConnectedExit : public ConnectionFixture {
protected:
    // Records the shutdown on the real engine's interface.
    class ShutdownRecording : public EngineCoreInterface {
    public:
        // Keeps a pointer to the fixture's counter, so the fixture must outlive every interface
        // the factory creates.
        ShutdownRecording(std::shared_ptr<const CoreClient> client, int *shutdowns)
            : EngineCoreInterface(std::move(client)), m_shutdowns(shutdowns)
        {
        }
        QCoro::Task<void> shutdown() override
        {
            // The count rises as soon as shutdown begins, before the base coroutine runs.
            ++*m_shutdowns;
            co_await EngineCoreInterface::shutdown();
        }

    private:
        int *m_shutdowns;
    };

    void SetUp() override
    {
        // Resets the splash singleton, so preserve() below hands over a window built for this test
        // rather than one left from another.
        NativeSplash::instance().resetForTest();
        engineQml.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Takes the window from the splash, as the program does at start; null fails the set-up.
        window = NativeSplash::instance().preserve(engineQml);
        ASSERT_TRUE(window);
        extraOverrides = {
            processEndProvider.overrideWithValue([this] { ++processEnds; }),
            systemTrayAvailableProvider.overrideWithValue(true),
        };
        // The factory wraps every core client it is given in a ShutdownRecording that counts into
        // `shutdowns`.
        start(QString(), [this](std::shared_ptr<const CoreClient> client) {
            return std::make_unique<ShutdownRecording>(std::move(client), &shutdowns);
        });
    }
    void TearDown() override
    {
        // Sets an empty handler on the session channel before the connection fixture tears down.
        launcherChannels().setHandler(QString::fromLatin1(kSessionChannel), {});
        ConnectionFixture::TearDown();
        NativeSplash::instance().resetForTest();
    }

    QQmlEngine engineQml;
    QQuickWindow *window = nullptr;
    int processEnds = 0;
    int shutdowns = 0;
};

} // namespace

// Both exits are created before either runs, yet exiting() is already true. Running them in
// reverse order still gives one process end, one "exiting" log line, a hidden window and no native
// handle. A third exit requested after the end adds no second end.
TEST_F(WindowExit, ConcurrentExitsRunTheStepsOnce)
{
    make();
    notifier->show(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    LogCapture log;
    auto first = notifier->exit();
    auto second = notifier->exit();
    EXPECT_TRUE(notifier->exiting());
    run(std::move(second));
    run(std::move(first));
    EXPECT_EQ(processEnds, 1);
    EXPECT_FALSE(window->isVisible());
    // handle() is the platform window; null means the window was destroyed, not merely hidden.
    EXPECT_EQ(window->handle(), nullptr) << "the window is destroyed";
    int exits = 0;
    for (const auto &r : log.records)
        exits += r.message == QLatin1String("exiting");
    EXPECT_EQ(exits, 1);
    // One that comes after the end is the same finished exit.
    run(notifier->exit());
    EXPECT_EQ(processEnds, 1);
}

// A save scheduled just before the exit is still written before the exit ends. Here that writes
// size "900.0,700.0" and position "300.0,200.0" from setGeometry(300, 200, 900, 700).
TEST_F(WindowExit, APendingGeometryWriteLandsBeforeTheExit)
{
    make();
    notifier->show(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->setGeometry(300, 200, 900, 700);
    notifier->scheduleSaveWindowState();
    run(notifier->exit());
    EXPECT_EQ(storedText(QStringLiteral("window_size")), QStringLiteral("900.0,700.0"));
    EXPECT_EQ(storedText(QStringLiteral("window_position")), QStringLiteral("300.0,200.0"));
    // Nothing is scheduled once the exit began.
    notifier->scheduleSaveWindowState();
    // Waiting saveDelay plus 100 ms gives any timer started by the late schedule time to fire; the
    // process end count must still be 1.
    QTest::qWait(int(WindowNotifier::saveDelay.count()) + 100);
    EXPECT_EQ(processEnds, 1);
}

// Connects with one profile, then calls endSession twice and an unknown method once on the session
// channel. Every call must answer success. The process must end once and the core shut down once,
// and the connection must end Disconnected without the abort error logged.
TEST_F(ConnectedExit, EndSessionWhileConnectedStopsEverythingOnceAndAnswersEveryCall)
{
    addProfile(1);
    auto windowNotifier = run(container->future(windowNotifierProvider));
    ASSERT_TRUE(windowNotifier.has_value());
    // The session channel must be served once the window notifier exists.
    ASSERT_TRUE(launcherChannels().serves(QString::fromLatin1(kSessionChannel)));
    auto connection = container->read(connectionNotifierProvider);
    ASSERT_TRUE(waitUntil([&] {
        return connection->state().value() && connection->state().value()->is<ConnectionStatus::Disconnected>();
    }));
    connection->toggleConnection();
    ASSERT_TRUE(waitUntil([&] {
        return connection->state().value() && connection->state().value()->is<ConnectionStatus::Connected>();
    }));

    LogCapture log;
    Replies replies;
    const QString channel = QString::fromLatin1(kSessionChannel);
    launcherChannels().invoke(channel, QStringLiteral("endSession"), {}, replies.reply());
    launcherChannels().invoke(channel, QStringLiteral("endSession"), {}, replies.reply());
    launcherChannels().invoke(channel, QStringLiteral("somethingElse"), {}, replies.reply());
    // Allows 15 s, since the replies can only complete after the connection and core have gone
    // down.
    ASSERT_TRUE(waitUntil([&] { return replies.kinds.size() == 3; }, 15s));
    for (const MethodResult::Kind kind : replies.kinds)
        EXPECT_EQ(kind, MethodResult::Kind::success);
    EXPECT_EQ(processEnds, 1);
    EXPECT_EQ(shutdowns, 1);
    EXPECT_TRUE(log.has(QStringLiteral("windows ends the session, exiting")));
    EXPECT_FALSE(log.has(QStringLiteral("error aborting connection on quit")));
    EXPECT_TRUE(connection->state().value() && connection->state().value()->is<ConnectionStatus::Disconnected>());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->handle(), nullptr);
}
