// The connection repository's elevated-service decisions with a core interface that answers the
// question as told and starts the stand-in engine for real.
#include "connection_fixture.h"

#include "features/profile/data/profile_repository.h"

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using namespace std::chrono_literals;

// Answers NeedAdminBgService from the test; a start through the service asks the confirmation
// with a pending service start that is refused while `refuseService` is set.
class AdminCoreInterface : public test::EngineCoreInterface, public AdminBgServiceSettings {
public:
    using EngineCoreInterface::EngineCoreInterface;

    // The decision `needAdminBgService` returns for every question.
    qcore::AdminBgServiceDecision decision = qcore::ADMIN_BG_SERVICE_NO;
    // How many admin-needing proxies to list, tagged p0, p1, and so on.
    int neededProxies = 0;
    // Read at each start through the service; when set, the pending start throws
    // `AdminPermissionRefused`.
    bool refuseService = false;
    std::vector<qcore::AdminPreference> askedWith;
    // The last value given to `setUseAdminBgService`. Tests reset it per case, and an unset value
    // is read as false.
    std::optional<bool> use;
    // True while a non-empty confirmation is held. After a pass that sets an empty one, it reads
    // false again.
    bool confirmSet = false;
    int serviceStarts = 0;
    // Every option set handed to the core, in order.
    std::vector<SingboxConfigOption> sent;

    void setUseAdminBgService(bool value) override { use = value; }
    void setConfirmAdminBgStart(Confirm confirm) override
    {
        m_confirm = std::move(confirm);
        confirmSet = bool(m_confirm);
    }
    Reply<qcore::NeedAdminBgServiceResponse> needAdminBgService(qcore::AdminPreference preference, QString,
                                                                QString) override
    {
        // Records each question, so tests can count how often the core was asked.
        askedWith.push_back(preference);
        qcore::NeedAdminBgServiceResponse answer;
        answer.set_decision(decision);
        for (int i = 0; i < neededProxies; ++i)
            answer.add_adminneededproxies()->set_tag("p" + std::to_string(i));
        co_return answer;
    }
    QCoro::Task<void> setOptions(SingboxConfigOption options) override
    {
        sent.push_back(options);
        co_await EngineCoreInterface::setOptions(std::move(options));
    }
    // Goes through the confirmation only when the service was chosen and a confirmation is held. A
    // false result becomes `AdminPermissionRefused`; otherwise the engine start follows.
    QCoro::Task<void> startManaged(StartRequestArgs args) override
    {
        if (use.value_or(false) && m_confirm) {
            // Counts every start that went through the service, including refused ones.
            ++serviceStarts;
            // Copied by value, so the pending start sees the flag as it was at this start and
            // holds no pointer to the interface.
            const bool refuse = refuseService;
            const bool finished = co_await m_confirm([refuse]() { return pendingStart(refuse); });
            if (!finished)
                throw AdminPermissionRefused();
        }
        co_await EngineCoreInterface::startManaged(std::move(args));
    }

private:
    // Static: it touches no instance state, so it may run after the interface is gone.
    static QCoro::Task<void> pendingStart(bool refuse)
    {
        if (refuse)
            throw AdminPermissionRefused();
        co_return;
    }
    Confirm m_confirm;
};

class ConnectionRepositoryTest : public test::ConnectionFixture {
protected:
    void SetUp() override
    {
        // Every repository test runs with this interface; `admin` points at the same object as
        // `core`.
        start({}, [this](std::shared_ptr<const CoreClient> client) {
            auto made = std::make_unique<AdminCoreInterface>(std::move(client));
            admin = made.get();
            return made;
        });
    }
    // Read anew each time, because invalidation can rebuild the repository.
    std::shared_ptr<ConnectionRepository> repository() { return container->read(connectionRepositoryProvider); }
    // Without a preference the profile is returned unchanged; otherwise the copy gets a user
    // override holding only that preference.
    ProfileEntity withPreference(const ProfileEntity &p, std::optional<UserAdminPreference> preference)
    {
        if (!preference)
            return p;
        UserOverride choices;
        choices.adminPreference = *preference;
        return p.copyWith({.userOverride = std::optional<UserOverride>(choices)});
    }
    void setMode(ServiceMode mode) { test::run(container->read(ConfigOptions::serviceMode)->update(mode)); }

    AdminCoreInterface *admin = nullptr;
};

TEST_F(ConnectionRepositoryTest, TheCoresAnswerDecidesServiceWaitingAndReducedOptions)
{
    using VC = ConnectionPrompts::VpnChoice;
    using PC = ConnectionPrompts::ProxyChoice;
    // The expected columns are: whether the connect succeeds; whether the service is used; whether
    // a waiting confirmation is held; whether options were reduced (mixed SNI case off); the count
    // of each question; and the preference stored.
    struct Case {
        const char *name;
        qcore::AdminBgServiceDecision decision;
        ServiceMode mode;
        std::optional<UserAdminPreference> preference;
        int neededProxies;
        std::optional<ConnectionPrompts::ProxyAnswer> proxyAnswer;
        // expected
        bool ok;
        bool use;
        bool wait;
        bool reduced;
        int vpnAsked;
        int proxyAsked;
        std::optional<UserAdminPreference> stored;
    };
    // Example row "optional, without": proxy mode and one needed proxy, with the user continuing
    // without and remembering the choice. The service is not used, the options are reduced, the
    // proxy question is asked once and `preferNoAdmin` is stored.
    const std::vector<Case> cases{
        {"no", qcore::ADMIN_BG_SERVICE_NO, ServiceMode::tun, {}, 0, {}, true, false, false, false, 0, 0, {}},
        {"no, prefer none, with proxies", qcore::ADMIN_BG_SERVICE_NO, ServiceMode::proxy,
         UserAdminPreference::preferNoAdmin, 2, {}, true, false, false, true, 0, 0, {}},
        {"already connected", qcore::ADMIN_BG_SERVICE_ALREADY_CONNECTED, ServiceMode::tun, {}, 0, {}, true, true, false,
         false, 0, 0, {}},
        {"needs admin, vpn, ask", qcore::ADMIN_BG_SERVICE_NEEDS_ADMIN, ServiceMode::tun, {}, 0, {}, true, true, true,
         false, 1, 0, {}},
        {"needs admin, vpn, preferred", qcore::ADMIN_BG_SERVICE_NEEDS_ADMIN, ServiceMode::tun,
         UserAdminPreference::preferAdmin, 0, {}, true, true, true, false, 0, 0, {}},
        {"needs admin, proxy mode", qcore::ADMIN_BG_SERVICE_NEEDS_ADMIN, ServiceMode::proxy, {}, 0, {}, true, true,
         false, false, 0, 0, {}},
        {"optional, run as admin, remembered", qcore::ADMIN_BG_SERVICE_OPTIONAL_PROXY_NEED_ADMIN, ServiceMode::tun, {},
         1, ConnectionPrompts::ProxyAnswer{PC::runAsAdmin, true}, true, true, true, false, 0, 1,
         UserAdminPreference::preferAdmin},
        {"optional, without", qcore::ADMIN_BG_SERVICE_OPTIONAL_PROXY_NEED_ADMIN, ServiceMode::proxy, {}, 1,
         ConnectionPrompts::ProxyAnswer{PC::continueWithout, true}, true, false, false, true, 0, 1,
         UserAdminPreference::preferNoAdmin},
        {"optional, dismissed", qcore::ADMIN_BG_SERVICE_OPTIONAL_PROXY_NEED_ADMIN, ServiceMode::proxy, {}, 1,
         ConnectionPrompts::ProxyAnswer{}, false, false, false, false, 0, 1, {}},
    };
    // Mixed SNI case on through the profile's own override, to see whether the reduced copy turns it off.
    const ProfileEntity base = addProfile(1).copyWith(
        {.populatedHeaders = std::optional<ProfileHeaders>(ProfileHeaders::parse(R"({"tls-tricks": {"mixed-sni-case": true}})"))});
    // All cases share one repository and core, so each recorded field and answer queue is reset
    // first and the repository disconnects at the end.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setMode(c.mode);
        admin->decision = c.decision;
        admin->neededProxies = c.neededProxies;
        admin->use.reset();
        admin->confirmSet = false;
        admin->sent.clear();
        prompts->vpnAsked = prompts->proxyAsked = 0;
        prompts->storedChoices.clear();
        // One VPN answer is queued, so the case "needs admin, vpn, ask" agrees to connect with
        // admin.
        prompts->vpnAnswers = {VC::connectWithAdmin};
        prompts->proxyAnswers.clear();
        if (c.proxyAnswer)
            prompts->proxyAnswers.push_back(*c.proxyAnswer);
        auto repo = repository();

        const auto result = test::run(repo->connect(withPreference(base, c.preference), false));
        EXPECT_EQ(result.has_value(), c.ok) << (result ? "" : result.error().toString().toStdString());
        if (!c.ok) {
            // A dismissed proxy question ends the connect with `MissingPrivilege`.
            EXPECT_TRUE(result.error().as<ConnectionFailure::MissingPrivilege>());
        }
        if (c.ok) {
            EXPECT_EQ(admin->use.value_or(false), c.use);
            EXPECT_EQ(admin->confirmSet, c.wait);
            // Reduced means mixed SNI case off, both in the last applied options and in the last
            // set the core received.
            EXPECT_EQ(repo->lastAppliedOptions()->tlsTricks.mixedSniCase, !c.reduced);
            EXPECT_EQ(admin->sent.back().tlsTricks.mixedSniCase, !c.reduced);
            // The options are sent once, and again when reduced or for the service.
            EXPECT_EQ(admin->sent.size(), (c.use || c.reduced) ? 2u : 1u);
        }
        EXPECT_EQ(prompts->vpnAsked, c.vpnAsked);
        EXPECT_EQ(prompts->proxyAsked, c.proxyAsked);
        if (c.stored) {
            ASSERT_EQ(prompts->storedChoices.size(), 1u);
            EXPECT_EQ(prompts->storedChoices[0].userOverride()->adminPreference, *c.stored);
        } else {
            EXPECT_TRUE(prompts->storedChoices.empty());
        }
        test::run(repo->disconnect());
    }
}

TEST_F(ConnectionRepositoryTest, SwitchingToSystemProxyStoresTheModeAndAsksTheCoreAgain)
{
    const ProfileEntity profile = addProfile(1);
    admin->decision = qcore::ADMIN_BG_SERVICE_NEEDS_ADMIN;
    // The user picks system proxy instead of admin for VPN mode.
    prompts->vpnAnswers = {ConnectionPrompts::VpnChoice::switchToSystemProxy};
    const auto result = test::run(repository()->connect(profile, false));
    ASSERT_TRUE(result.has_value()) << result.error().toString().toStdString();
    EXPECT_EQ(container->read(ConfigOptions::serviceMode)->state(), ServiceMode::systemProxy);
    EXPECT_EQ(serviceModeText(*repository()->lastAppliedOptions()), QStringLiteral("system-proxy"));
    // The core is asked once in TUN mode and once more after the switch.
    EXPECT_EQ(admin->askedWith.size(), 2u);
    EXPECT_EQ(prompts->toasts, QStringList{QStringLiteral("Switched to system proxy mode. You can change it in Settings.")});
    // Asked again with system proxy: the service is used without the waiting dialog.
    EXPECT_FALSE(admin->confirmSet);
}

TEST_F(ConnectionRepositoryTest, RefusingTheAdministratorPromptTwiceEndsTheAttempt)
{
    const ProfileEntity profile = addProfile(1);
    admin->decision = qcore::ADMIN_BG_SERVICE_NEEDS_ADMIN;
    admin->refuseService = true;
    // Three answers are queued, but only two are used: after a second refusal the connect gives
    // up.
    prompts->vpnAnswers = {ConnectionPrompts::VpnChoice::connectWithAdmin, ConnectionPrompts::VpnChoice::connectWithAdmin,
                           ConnectionPrompts::VpnChoice::connectWithAdmin};
    const auto result = test::run(repository()->connect(profile, false));
    ASSERT_FALSE(result.has_value());
    const auto *unexpected = result.error().as<ConnectionFailure::UnexpectedConnectionFailure>();
    ASSERT_NE(unexpected, nullptr);
    // The refusal reaches the caller wrapped as an unexpected failure that carries its text.
    EXPECT_EQ(unexpected->error->toString(), QString::fromUtf8(AdminPermissionRefused::text));
    EXPECT_EQ(prompts->vpnAsked, 2);
    // Each round asked the VPN question and tried one start through the service.
    EXPECT_EQ(admin->serviceStarts, 2);
}

TEST_F(ConnectionRepositoryTest, SetsUpOnceAndReconnectReloadsUnlessTheModeChanged)
{
    const ProfileEntity profile = addProfile(1);
    auto repo = repository();
    ASSERT_TRUE(test::run(repo->connect(profile, false)));
    EXPECT_TRUE(repo->isSetUp());
    const int stops = core->stops;

    // Same mode: a reload, no question to the core.
    const std::size_t asked = admin->askedWith.size();
    // Same mode: the running core reloads, with no stop and no new question.
    ASSERT_TRUE(test::run(repo->reconnect(profile, false)));
    EXPECT_EQ(core->stops, stops);
    EXPECT_EQ(admin->askedWith.size(), asked);

    // Another mode: stop and a full connect that asks the core again.
    setMode(ServiceMode::systemProxy);
    ASSERT_TRUE(test::run(repo->reconnect(profile, false)));
    // A changed mode costs exactly one stop and one more question to the core.
    EXPECT_EQ(core->stops, stops + 1);
    EXPECT_EQ(admin->askedWith.size(), asked + 1);
    test::run(repo->disconnect());
}

// The core interface keeps the waiting confirmation of the last pass that used the elevated service
// and asks it at any later start through the service. After the providers rebuilt the repository,
// that confirmation must not reach into the one that made it.
TEST_F(ConnectionRepositoryTest, AConfirmationTheCoreInterfaceKeepsOutlivesItsRepository)
{
    const ProfileEntity profile = addProfile(1);
    admin->decision = qcore::ADMIN_BG_SERVICE_NEEDS_ADMIN;
    // Weak, so the test can see the first repository really is destroyed.
    std::weak_ptr<ConnectionRepository> first;
    {
        const auto repo = repository();
        first = repo;
        ASSERT_TRUE(test::run(repo->connect(profile, false)));
        ASSERT_TRUE(admin->confirmSet);
        ASSERT_TRUE(test::run(repo->disconnect()));
    }
    // The next read builds a new repository; `first` expiring shows nothing else held the old one.
    container->invalidate(connectionRepositoryProvider);
    const auto second = repository();
    ASSERT_TRUE(first.expired());
    // The core interface still holds the confirmation made by the destroyed repository.
    ASSERT_TRUE(admin->confirmSet);

    // A start through the service now asks the old confirmation; the service's start is refused.
    admin->refuseService = true;
    const int waits = prompts->waits;
    const QString path = QDir(dirPath()).filePath(QStringLiteral("configs/%1.json").arg(profile.id()));
    // A direct service start goes through that old confirmation. The waits counter rising by one
    // shows it still reached the prompts, and the refused start makes the call fail.
    const auto refused = test::run(service->start(path, profile.name(), false));
    EXPECT_FALSE(refused.has_value());
    EXPECT_EQ(prompts->waits, waits + 1);

    // The new repository's own pass is not touched by it, and it connects.
    admin->refuseService = false;
    admin->decision = qcore::ADMIN_BG_SERVICE_NO;
    // With decision NO this pass does not use the service, and the held confirmation is cleared.
    const auto connected = test::run(second->connect(profile, false));
    EXPECT_TRUE(connected.has_value()) << connected.error().toString().toStdString();
    EXPECT_FALSE(admin->confirmSet);
    test::run(second->disconnect());
}

class ProgramPromptsTest : public test::ConnectionFixture {
};

TEST_F(ProgramPromptsTest, ARememberedAdminChoiceIsStoredWithTheProfileAndItsConfiguration)
{
    // Must be set before `start()`, which decides whether the scripted prompts are installed.
    scripted = false;
    start();
    const ProfileEntity profile = addProfile(1);
    UserOverride choices;
    choices.adminPreference = UserAdminPreference::preferNoAdmin;
    const auto prompts = container->read(connectionPromptsProvider);
    const auto stored =
        test::run(prompts->storeProfileChoices(profile.copyWith({.userOverride = std::optional<UserOverride>(choices)})));
    ASSERT_TRUE(stored.has_value()) << stored.error().toStdString();

    const auto handle = test::run(container->future(profileRepositoryProvider));
    ASSERT_TRUE(handle.has_value());
    const auto found = test::run(handle->repository->getById(profile.id()));
    // The stored row carries the chosen preference.
    ASSERT_TRUE(found && *found && (**found).userOverride());
    EXPECT_EQ((**found).userOverride()->adminPreference, UserAdminPreference::preferNoAdmin);
    const auto raw = test::run(handle->repository->getRawConfig(profile.id()));
    ASSERT_TRUE(raw.has_value());
    // The configuration file is still readable after the row was rewritten.
    EXPECT_FALSE(raw->isEmpty());
}

TEST_F(ConnectionRepositoryTest, TheProfileOverrideIsMergedButChainsStayOff)
{
    // Known keys overwrite the defaults and tls-tricks merges field by field. chain-status and
    // extra-security are ignored, so chains stay off and the extra-security defaults are kept.
    const auto merged = ConfigOptionRepository::merge(
        SingboxConfigOption{},
        QStringLiteral(R"({"keep-top": 7, "chain-status": "extra_security", "extra-security": {"mode": "psiphon"},
                          "tls-tricks": {"enable-fragment": true}})"));
    ASSERT_TRUE(merged.has_value()) << merged.error().toString().toStdString();
    EXPECT_EQ(merged->keepTop, 7);
    EXPECT_EQ(merged->chainStatus, ChainStatus::off);
    EXPECT_EQ(merged->extraSecurity, SingboxConfigOption{}.extraSecurity);
    EXPECT_TRUE(merged->tlsTricks.enableFragment);
    EXPECT_EQ(merged->tlsTricks.fragmentSize, SingboxConfigOption{}.tlsTricks.fragmentSize);

    // Broken JSON and a wrongly typed value both fail the merge; the text "none" yields the
    // defaults unchanged.
    EXPECT_FALSE(ConfigOptionRepository::merge(SingboxConfigOption{}, QStringLiteral("{broken")).has_value());
    EXPECT_FALSE(ConfigOptionRepository::merge(SingboxConfigOption{}, QStringLiteral(R"({"keep-top": "x"})")).has_value());
    EXPECT_EQ(*ConfigOptionRepository::merge(SingboxConfigOption{}, QStringLiteral("none")), SingboxConfigOption{});
}

// Needs only preferences and prompts: `ensureChainConsent` is called directly, with no engine or
// core.
class ChainConsentTest : public test::PreferencesFixture {};

TEST_F(ChainConsentTest, AsksOnceForEachServiceTheChainUses)
{
    using F = ConnectionFailure;
    struct Case {
        const char *name;
        ChainStatus status;
        QString unblocker;
        QString extraSecurity;
        bool warpGiven;
        std::deque<bool> answers;
        int warpAsked;
        int psiphonAsked;
        std::optional<F> failure;
        bool warpStored;
        bool psiphonStored;
    };
    // Example row with answers {true, false}: the chain asks first for the unblocker's terms,
    // which are agreed and stored in `warpConsentGiven`. The extra-security terms are asked next
    // and declined, so the result is `MissingPsiphonLicense` and only the first consent is stored.
    const std::vector<Case> cases{
        {"no chain", ChainStatus::off, "warp", "psiphon", false, {}, 0, 0, std::nullopt, false, false},
        {"a WARP tunnel key, agreed", ChainStatus::unblocker, "warp_masque", "", false, {true}, 1, 0, std::nullopt, true,
         false},
        {"Psiphon declined", ChainStatus::extraSecurity, "", "psiphon", false, {false}, 0, 1,
         F(F::MissingPsiphonLicense{}), false, false},
        {"WARP agreed, Psiphon declined", ChainStatus::extraSecurity, "warp", "psiphon", false, {true, false}, 1, 1,
         F(F::MissingPsiphonLicense{}), true, false},
        {"WARP declined stops before Psiphon", ChainStatus::unblocker, "warp", "psiphon", false, {false}, 1, 0,
         F(F::MissingWarpLicense{}), false, false},
        {"WARP already agreed", ChainStatus::unblocker, "warp_auto", "", true, {}, 0, 0, std::nullopt, true, false},
        {"a profile hop needs no terms", ChainStatus::unblocker, "profile", "profile", false, {}, 0, 0, std::nullopt,
         false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh container per case, so consents stored by one case do not carry over.
        const auto owned = makeContainer();
        ProviderContainer &container = *owned;
        ASSERT_TRUE(openStore(container));
        test::run(container.read(Preferences::warpConsentGiven)->update(c.warpGiven));
        // The second consent always starts false; the first comes from the case.
        test::run(container.read(Preferences::psiphonConsentGiven)->update(false));
        test::ScriptedPrompts prompts;
        prompts.licenseAnswers = c.answers;
        SingboxConfigOption options;
        options.chainStatus = c.status;
        options.unblocker.mode = c.unblocker;
        options.extraSecurity.mode = c.extraSecurity;

        const ConnectionResult result = test::run(ensureChainConsent(container, prompts, options));
        EXPECT_EQ(prompts.warpAsked, c.warpAsked);
        EXPECT_EQ(prompts.psiphonAsked, c.psiphonAsked);
        if (c.failure)
            EXPECT_EQ(result, std::unexpected(*c.failure));
        else
            EXPECT_TRUE(result.has_value());
        EXPECT_EQ(container.read(Preferences::warpConsentGiven)->state(), c.warpStored);
        EXPECT_EQ(container.read(Preferences::psiphonConsentGiven)->state(), c.psiphonStored);

        // What was agreed is not asked again.
        if (result) {
            // This second pass has an empty queue, which declines any question, so success here
            // proves nothing was asked.
            test::ScriptedPrompts again;
            EXPECT_TRUE(test::run(ensureChainConsent(container, again, options)).has_value());
            EXPECT_EQ(again.warpAsked + again.psiphonAsked, 0);
        }
    }
}

} // namespace
} // namespace wendrake
