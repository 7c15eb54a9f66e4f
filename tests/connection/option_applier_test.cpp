// Options changed while the stand-in engine runs: reloads, restarts and imports reach the core.
#include "connection_fixture.h"

#include "features/connection/widget/connection_wrapper.h"
#include "features/profile/data/profile_dao.h"
#include "features/settings/notifier/config_option_notifier.h"

#include <QTest>

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using namespace std::chrono_literals;

// Counts the options documents the core was handed.
class CountingOptions : public test::EngineCoreInterface {
public:
    using EngineCoreInterface::EngineCoreInterface;
    QCoro::Task<void> setOptions(SingboxConfigOption options) override
    {
        // The count rises before forwarding, so every document handed over is counted, whether or
        // not the core accepts it.
        ++sent;
        return EngineCoreInterface::setOptions(std::move(options));
    }
    int sent = 0;
};

class OptionApplier : public test::ConnectionFixture {
protected:
    void startCounting(ConfigOptionTimings timings = {})
    {
        // The timings override must be queued before start() builds the container; default timings
        // leave the notifier's own values.
        extraOverrides.push_back(configOptionTimingsProvider.overrideWithValue(timings));
        start({}, [this](std::shared_ptr<const CoreClient> client) {
            // The factory passes ownership on; `counting` is only a non-owning pointer for the
            // tests to read.
            auto made = std::make_unique<CountingOptions>(std::move(client));
            counting = made.get();
            return made;
        });
    }
    std::shared_ptr<ConnectionNotifier> notifier()
    {
        auto n = container->read(connectionNotifierProvider);
        // The `recording` handle makes the connection happen once, however often notifier() is
        // called.
        if (!recording)
            recording = QObject::connect(n.get(), &Notifier::stateChanged, [this, raw = n.get()] {
                // Only settled values are kept, so `seen` lists the statuses in the order they
                // were reached, without loading states.
                if (raw->state().value() && !raw->state().isLoading())
                    seen.push_back(*raw->state().value());
            });
        return n;
    }
    bool connected() const
    {
        const auto &s = container->read(connectionNotifierProvider)->state();
        return !s.isLoading() && !s.hasError() && s.value() && s.value()->is<ConnectionStatus::Connected>();
    }
    void connectFirst()
    {
        const auto n = notifier();
        // The toggle is issued only after the first status settles as Disconnected, so it means
        // "connect".
        ASSERT_TRUE(test::waitUntil([&] {
            return n->state().value() && n->state().value()->is<ConnectionStatus::Disconnected>();
        }));
        n->toggleConnection();
        ASSERT_TRUE(test::waitUntil([&] { return connected(); }));
    }
    std::shared_ptr<ConnectionRepository> repository() { return container->read(connectionRepositoryProvider); }

    CountingOptions *counting = nullptr;
    QMetaObject::Connection recording;
    std::vector<ConnectionStatus> seen;
};

TEST_F(OptionApplier, APortChangeWhileConnectedReloadsOnce)
{
    startCounting();
    addProfile(1);
    const ConnectionWrapperListeners wrapper(*container);
    connectFirst();
    // Baselines are taken after connecting, so only the option change is counted.
    const int sent = counting->sent;
    const int stops = core->stops;

    test::run(container->read(ConfigOptions::mixedPort)->update(12410));
    ASSERT_TRUE(test::waitUntil([&] { return repository()->lastAppliedOptions()->mixedPort == 12410 && connected(); }));
    // The extra wait gives a second, unwanted send or stop time to show up.
    QTest::qWait(300);
    // Exactly one new document and no stop means the core reloaded in place. For example, if sent
    // was 1 after connecting, it must now be 2.
    EXPECT_EQ(counting->sent, sent + 1);
    EXPECT_EQ(core->stops, stops);
    EXPECT_TRUE(connected());
    // An empty notifier state means no change is left pending.
    EXPECT_FALSE(container->read(configOptionNotifierProvider)->state());
}

TEST_F(OptionApplier, SystemProxyToTunStopsWaitsAndConnects)
{
    startCounting();
    test::run(container->read(ConfigOptions::serviceMode)->update(ServiceMode::systemProxy));
    addProfile(1);
    const ConnectionWrapperListeners wrapper(*container);
    connectFirst();
    // Clearing here leaves only the statuses that follow the mode switch.
    seen.clear();
    const int stops = core->stops;

    test::run(container->read(ConfigOptions::serviceMode)->update(ServiceMode::tun));
    ASSERT_TRUE(test::waitUntil([&] { return core->stops > stops && connected(); }, 20s));
    // A Disconnected followed later by a Connected shows that the start came after the stop had
    // finished.
    const auto down = std::find(seen.begin(), seen.end(), ConnectionStatus::disconnected());
    ASSERT_NE(down, seen.end()) << "the restart waited for the stop";
    EXPECT_NE(std::find(down, seen.end(), ConnectionStatus::connected()), seen.end());
    EXPECT_TRUE(repository()->lastAppliedOptions()->enableTun);
    EXPECT_FALSE(container->read(configOptionNotifierProvider)->state());
}

TEST_F(OptionApplier, ChangesCloseTogetherAllReachTheCore)
{
    startCounting();
    addProfile(1);
    const ConnectionWrapperListeners wrapper(*container);
    connectFirst();

    // Two updates back to back; the last applied options must hold both, so neither is lost when
    // they fall close together.
    test::run(container->read(ConfigOptions::mixedPort)->update(12420));
    test::run(container->read(ConfigOptions::lanSharingPort)->update(12421));
    ASSERT_TRUE(test::waitUntil([&] {
        const auto &applied = repository()->lastAppliedOptions();
        return applied->mixedPort == 12420 && applied->lanSharingPort == 12421 && connected();
    }));
}

TEST_F(OptionApplier, AnImportWhileConnectedIsAppliedWhole)
{
    startCounting();
    addProfile(1);
    const ConnectionWrapperListeners wrapper(*container);
    connectFirst();

    const auto options = container->read(configOptionNotifierProvider);
    test::run(ConfigOptionNotifier::importDocument(
        container.get(), OptionJson::parse(R"({"mixed-port": 12430, "remote-dns-address": "udp://9.9.9.9",
                                               "tls-tricks": {"enable-fragment": true, "fragment-size": "5-9"},
                                               "unblocker": {"psiphon": {"region": "DE"}}})")));
    // Waiting on both the region and the port makes sure the whole imported document is the one
    // applied, not an earlier partial one.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto &applied = repository()->lastAppliedOptions();
        return applied->unblocker.psiphon.region == PsiphonRegion::germany && applied->mixedPort == 12430 &&
               connected();
    }));
    const auto &applied = *repository()->lastAppliedOptions();
    EXPECT_EQ(applied.mixedPort, 12430);
    EXPECT_EQ(applied.remoteDnsAddress, u"udp://9.9.9.9"_qs);
    EXPECT_EQ(applied.tlsTricks.fragmentSize, (OptionalRange{5, 9}));
    EXPECT_EQ(applied.unblocker.psiphon.region, PsiphonRegion::germany);
}

TEST_F(OptionApplier, ACoreThatNeverReportsStoppedIsStartedAgainAfterTheWait)
{
    test::LogCapture logs;
    // Short timings keep the test quick; the 400ms disconnect wait is the figure printed in the
    // log line checked below.
    startCounting({.applyWindow = 100ms, .disconnectWait = 400ms, .disconnectPoll = 50ms});
    test::run(container->read(ConfigOptions::serviceMode)->update(ServiceMode::systemProxy));
    addProfile(1);
    const ConnectionWrapperListeners wrapper(*container);
    connectFirst();
    // From here the core never reports stopping, so only the wait running out can lead on to the
    // connect.
    core->stopHangs = true;
    seen.clear();

    test::run(container->read(ConfigOptions::serviceMode)->update(ServiceMode::tun));
    ASSERT_TRUE(test::waitUntil(
        [&] { return logs.has(u"the core did not report disconnected within 0:00:00.400000; connecting anyway"_qs); },
        5s));
    EXPECT_FALSE(logs.has(u"switching status, debounce"_qs)) << "the connect does not ask the status";
    ASSERT_TRUE(test::waitUntil(
        [&] { return std::find(seen.begin(), seen.end(), ConnectionStatus::connecting()) != seen.end(); }, 5s));
    // The restart after the timeout still counts as a start by the user.
    EXPECT_TRUE(startedByUser());
}

TEST_F(OptionApplier, ARefusedOverrideFailsTheConnect)
{
    startCounting();
    addProfile(1);
    ProfileEntriesCompanion headers;
    // The profile's headers carry an override that the core refuses.
    headers.populatedHeaders = std::optional<QString>(QStringLiteral(R"({"ipv6-mode":"ipv6_first"})"));
    ASSERT_TRUE(test::run(ProfileDao(*container->read(dbProvider)).edit(profileId(1), headers)));
    const auto n = notifier();
    ASSERT_TRUE(test::waitUntil([&] { return n->state().value() && !n->state().isLoading(); }));
    n->toggleConnection();
    // A failed connect ends disconnected, carrying its failure.
    const auto failureOf = [&n]() -> std::optional<ConnectionFailure> {
        const auto &s = n->state();
        if (s.isLoading() || !s.value() || !s.value()->is<ConnectionStatus::Disconnected>())
            return std::nullopt;
        return s.value()->asDisconnected()->connectionFailure;
    };
    ASSERT_TRUE(test::waitUntil([&] { return failureOf().has_value(); }));
    ASSERT_TRUE(std::holds_alternative<ConnectionFailure::InvalidConfigOption>(failureOf()->value()));
    // The override is checked before sending, so the count stays at zero.
    EXPECT_EQ(counting->sent, 0) << "nothing reached the core";
}

TEST_F(OptionApplier, TheEngineReadsTheDocumentAsTheClientDoes)
{
    startCounting();
    const CoreClient client = engine->client();
    OptionJson document = SingboxConfigOption{}.toJson();
    document["lan-sharing-password"] = "hunter2-lan";
    document["route-rule"] = OptionJson::parse(R"({"rules": [{"name": "a", "outbound": "block"}]})");
    qcore::ChangeQuorvelSettingsRequest request;
    request.set_quorvelsettingsjson(document.dump());
    // The document goes straight through the client, bypassing the notifier; EMPTY as the message
    // type marks acceptance.
    const auto accepted = test::run(client.changeQuorvelSettings(request));
    ASSERT_TRUE(accepted.has_value());
    EXPECT_EQ(accepted->messagetype(), qcore::EMPTY) << accepted->message();

    // Adding only this key turns acceptance into a parse error whose message names the key.
    document["ipv6-mode"] = "ipv6_first";
    request.set_quorvelsettingsjson(document.dump());
    const auto refused = test::run(client.changeQuorvelSettings(request));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->messagetype(), qcore::ERROR_PARSING_CONFIG);
    EXPECT_NE(refused->message().find("ipv6-mode"), std::string::npos) << refused->message();
}

} // namespace
} // namespace wendrake
