/*
 * Connects, reconnects and disconnects the core service for one profile, asking the user about
 * outside services and administrator rights along the way. connect sets the core up once and then
 * runs passes: each pass builds the options from the profile's override, gets chain consent, sends
 * the options, lets the core decide whether the elevated background service is needed, and starts
 * the core with the profile's config file. The repository keeps the last applied options, a set-up
 * flag, a refusal counter and a per-pass record that the elevated-start confirmation writes into.
 * reconnect reloads in place unless the service mode changed, in which case it stops and connects
 * anew.
 */
#include "features/connection/data/connection_repository.h"

#include "core/directories/app_directories.h"
#include "core/localization/locale_preferences.h"
#include "core/preferences/general_preferences.h"
#include "features/profile/notifier/active_profile_notifier.h"
#include "features/settings/data/config_options.h"
#include "quorvelcore/facade/quorvel_core_service_provider.h"

namespace wendrake {

namespace {

// Plain error text from the core becomes an unexpected failure.
ConnectionFailure unexpectedText(const QString &text) { return ConnectionFailure::unexpected(Error(text)); }

// A thrown ConnectionFailure keeps its case through fromError; any other exception becomes
// unexpected.
ConnectionFailure failureOf(std::exception_ptr thrown)
{
    return ConnectionFailure::fromError(Error(std::move(thrown)));
}

// The exception is rethrown only to test its type: true just for AdminPermissionRefused, so
// confirmAdminStart can mark the pass refused before passing the exception on.
bool isAdminRefusal(const std::exception_ptr &thrown)
{
    try {
        std::rethrow_exception(thrown);
    } catch (const AdminPermissionRefused &) {
        return true;
    } catch (...) {
        return false;
    }
}

// unset, and any value the switch does not list, falls through to ADMIN_PREFERENCE_UNSET.
qcore::AdminPreference corePreference(UserAdminPreference preference)
{
    switch (preference) {
    case UserAdminPreference::preferAdmin:
        return qcore::ADMIN_PREFERENCE_PREFER_ADMIN;
    case UserAdminPreference::preferNoAdmin:
        return qcore::ADMIN_PREFERENCE_PREFER_NO_ADMIN;
    case UserAdminPreference::unset:
        break;
    }
    return qcore::ADMIN_PREFERENCE_UNSET;
}

} // namespace

// The order decides ties: options with both enableTun and setSystemProxy give "vpn", and router
// mode beats both. reconnect compares these texts to choose between a reload and a full restart.
QString serviceModeText(const SingboxConfigOption &options)
{
    if (options.routerMode)
        return QStringLiteral("router");
    if (options.enableTun)
        return QStringLiteral("vpn");
    if (options.setSystemProxy)
        return QStringLiteral("system-proxy");
    return QStringLiteral("proxy");
}

namespace {

// True when either the unblocker chain or the extra-security chain is set to `mode`.
bool chainUses(const SingboxConfigOption &options, ChainMode mode)
{
    return chainModeFromKey(options.unblocker.mode) == mode || chainModeFromKey(options.extraSecurity.mode) == mode;
}

} // namespace

QCoro::Task<ConnectionResult> ensureChainConsent(ProviderContainer &container, ConnectionPrompts &prompts,
                                                 SingboxConfigOption options)
{
    // With the chain off, neither question is asked, even if the chain modes name warp or psiphon.
    if (options.chainStatus == ChainStatus::off)
        co_return ConnectionResult();
    // Both read before the first question: the container is not touched after an await.
    const auto warpGiven = container.read(Preferences::warpConsentGiven);
    const auto psiphonGiven = container.read(Preferences::psiphonConsentGiven);
    // Asked only while consent is not stored yet; an acceptance is saved, so later connects skip
    // the question.
    if (chainUses(options, ChainMode::warp) && !warpGiven->state()) {
        if (!co_await prompts.askWarpLicense())
            co_return std::unexpected(ConnectionFailure(ConnectionFailure::MissingWarpLicense{}));
        co_await warpGiven->update(true);
    }
    // Warp is asked first, so a warp refusal returns before psiphon is ever asked.
    if (chainUses(options, ChainMode::psiphon) && !psiphonGiven->state()) {
        if (!co_await prompts.askPsiphonLicense())
            co_return std::unexpected(ConnectionFailure(ConnectionFailure::MissingPsiphonLicense{}));
        co_await psiphonGiven->update(true);
    }
    co_return ConnectionResult();
}

// The container is kept as a QPointer, so prompts() can detect that it has been destroyed instead
// of reading through a dangling reference.
ConnectionRepository::ConnectionRepository(ProviderContainer &container,
                                           std::shared_ptr<QuorvelCoreService> coreService,
                                           std::shared_ptr<ConfigOptionRepository> configOptionRepository,
                                           ProfilePathResolver profilePathResolver)
    : m_container(&container), m_coreService(std::move(coreService)),
      m_configOptionRepository(std::move(configOptionRepository)), m_profilePathResolver(std::move(profilePathResolver))
{
}

// The prompts are read from the container on every call. The logic_error thrown when it is gone is
// caught by the callers' try blocks and becomes an unexpected failure.
std::shared_ptr<ConnectionPrompts> ConnectionRepository::prompts() const
{
    if (!m_container)
        throw std::logic_error("the provider container is gone");
    return m_container->read(connectionPromptsProvider);
}

QString ConnectionRepository::configPathOf(const ProfileEntity &profile) const
{
    // A resolver failure is thrown as InvalidConfig carrying the resolver's error text; the
    // callers' catch keeps that case through failureOf.
    const auto path = m_profilePathResolver.file(profile.id());
    if (!path)
        throw ConnectionFailure(ConnectionFailure::InvalidConfig{{}, path.error().toString()});
    return *path;
}

QCoro::Task<ConnectionResult> ConnectionRepository::setup()
{
    // The core's setup runs only until it first succeeds; a failure leaves m_isSetUp false, so the
    // next connect tries again.
    if (m_isSetUp)
        co_return ConnectionResult();
    loggy().debug(QStringLiteral("setting up singbox"));
    try {
        const CoreResult<> done = co_await m_coreService->setup();
        if (!done)
            co_return std::unexpected(unexpectedText(done.error()));
        m_isSetUp = true;
        co_return ConnectionResult();
    } catch (...) {
        co_return std::unexpected(ConnectionFailure::unexpected(Error(std::current_exception())));
    }
}

QCoro::Task<void> ConnectionRepository::sendOptions(SingboxConfigOption options)
{
    // Unlike the public methods, a failed send is thrown rather than returned, so it must be
    // called inside a try block that converts it.
    const CoreResult<> sent = co_await m_coreService->changeOptions(std::move(options));
    if (!sent)
        throw unexpectedText(sent.error());
}

QCoro::Task<ConnectionResult> ConnectionRepository::applyConfigOption(ProfileEntity profile)
{
    // The profile's override text is laid over the full options; if they cannot be built, the
    // result is InvalidConfigOption with no message.
    const QString overrideText = profile.profileOverride();
    auto options = m_configOptionRepository->fullOptionsOverrided(overrideText);
    if (!options)
        co_return std::unexpected(ConnectionFailure::InvalidConfigOption{{}, std::nullopt, options.error()});
    try {
        const auto prompter = prompts();
        const auto consent = co_await ensureChainConsent(*m_container, *prompter, *options);
        if (!consent)
            co_return consent;
        // The options are recorded before they are sent, so even a failed send leaves them as what
        // prepareAdminBgService and reconnect read.
        m_lastAppliedOptions = *options;
        co_await sendOptions(*options);
        co_return ConnectionResult();
    } catch (...) {
        co_return std::unexpected(failureOf(std::current_exception()));
    }
}

QCoro::Task<ConnectionResult> ConnectionRepository::connect(ProfileEntity profile, bool disableMemoryLimit)
{
    const ConnectionResult set = co_await setup();
    if (!set)
        co_return set;
    // The refusal count is reset for every connect call, not for every pass.
    m_refusals = 0;
    while (true) {
        // A fresh record per pass: a confirmation left behind by an earlier pass writes only its own.
        m_pass = std::make_shared<Pass>();
        // The pass record is held locally, so its flags are read from this pass's record even if
        // m_pass is replaced in the meantime.
        const std::shared_ptr<Pass> pass = m_pass;
        ConnectionResult passed = co_await applyConfigOption(profile);
        if (passed)
            passed = co_await connectOnce(profile, disableMemoryLimit);
        if (passed)
            co_return passed;
        // Another pass runs only when this pass asked the VPN question and the elevated start was
        // then refused. For example, the first refusal sets m_refusals to 1 and asks again; a
        // second refusal reaches 2 and ends with AdminPermissionRefused.
        if (!(pass->vpnChoiceAsked && pass->adminRefused))
            co_return passed;
        // Asking again once lets the user pick the system proxy; a second refusal ends the attempt.
        if (++m_refusals >= 2)
            co_return std::unexpected(ConnectionFailure::unexpected(Error(AdminPermissionRefused())));
        loggy().info(QStringLiteral("administrator permission was not given, offering the choice again"));
    }
}

// Failures of the admin preparation and of the path lookup are converted here. The core's start
// result is returned unchanged.
QCoro::Task<ConnectionResult> ConnectionRepository::connectOnce(ProfileEntity profile, bool disableMemoryLimit)
{
    QString configPath;
    try {
        co_await prepareAdminBgService(profile);
        configPath = configPathOf(profile);
    } catch (...) {
        co_return std::unexpected(failureOf(std::current_exception()));
    }
    co_return co_await m_coreService->start(configPath, profile.name(), disableMemoryLimit);
}

// Asks the core whether the elevated background service is needed for the last applied options and
// the profile's preference. It turns the decision into use, wait and reduce flags, configures the
// core interface, and then resends the options.
QCoro::Task<void> ConnectionRepository::prepareAdminBgService(ProfileEntity profile)
{
    // Before any options have been applied there is nothing to decide, and the core interface
    // settings are left as they are.
    if (!m_lastAppliedOptions)
        co_return;
    const SingboxConfigOption options = *m_lastAppliedOptions;
    // The preference comes only from the profile's user override; a profile without one counts as
    // unset.
    const UserAdminPreference preference =
        profile.userOverride() ? profile.userOverride()->adminPreference : UserAdminPreference::unset;

    // The preference, the mode text and the options as JSON are sent to the core. A call error is
    // wrapped as GrpcError and then becomes an unexpected failure in the catch below.
    qcore::NeedAdminBgServiceResponse answer;
    try {
        const CallResult<qcore::NeedAdminBgServiceResponse> reply =
            co_await m_coreService->coreInterface().needAdminBgService(
                corePreference(preference), serviceModeText(options), QString::fromStdString(options.toJson().dump()));
        if (!reply)
            throw GrpcError(reply.error());
        answer = *reply;
    } catch (const ConnectionFailure &) {
        throw;
    } catch (...) {
        throw ConnectionFailure::unexpected(Error(std::current_exception()));
    }

    // use turns the elevated service on; wait installs the waiting-dialog confirmation around its
    // start; reduce resends the options with mixedSniCase switched off.
    bool use = false;
    bool wait = false;
    bool reduce = false;
    const bool haveNeededProxies = answer.adminneededproxies_size() > 0;
    switch (answer.decision()) {
    case qcore::ADMIN_BG_SERVICE_NO:
        // Options are reduced only when the user prefers no admin and the core listed proxies that
        // need admin.
        reduce = preference == UserAdminPreference::preferNoAdmin && haveNeededProxies;
        break;
    case qcore::ADMIN_BG_SERVICE_ALREADY_CONNECTED:
        use = true;
        break;
    case qcore::ADMIN_BG_SERVICE_NEEDS_ADMIN:
        // Only TUN mode with no saved preference asks the VPN question. With a saved preference,
        // or without TUN, the elevated service is used without asking.
        if (options.enableTun && preference == UserAdminPreference::unset) {
            // Marking this lets connect retry the pass if the elevated start is then refused.
            m_pass->vpnChoiceAsked = true;
            const auto choice = co_await prompts()->askVpnAdmin();
            if (choice == ConnectionPrompts::VpnChoice::switchToSystemProxy) {
                // switchToSystemProxy reapplies the options and runs this preparation again
                // itself, so this call returns without setting the flags below.
                co_await switchToSystemProxy(profile);
                co_return;
            }
            // A cancelled or dismissed question ends the pass with MissingPrivilege.
            if (choice != ConnectionPrompts::VpnChoice::connectWithAdmin)
                throw ConnectionFailure(ConnectionFailure::MissingPrivilege{});
        }
        use = true;
        // The waiting dialog is used only for TUN mode.
        wait = options.enableTun;
        break;
    // For example, continueWithout with remember set stores preferNoAdmin, leaves use false, and
    // sets reduce so that mixedSniCase is sent off.
    case qcore::ADMIN_BG_SERVICE_OPTIONAL_PROXY_NEED_ADMIN: {
        std::vector<qcore::AdminNeededProxy> proxies(answer.adminneededproxies().begin(),
                                                     answer.adminneededproxies().end());
        const auto reply = co_await prompts()->askProxyAdmin(std::move(proxies));
        if (reply.choice == ConnectionPrompts::ProxyChoice::cancel)
            throw ConnectionFailure(ConnectionFailure::MissingPrivilege{});
        const bool runAsAdmin = reply.choice == ConnectionPrompts::ProxyChoice::runAsAdmin;
        // The choice is stored before the flags are applied. A storage failure is only logged, so
        // the connection goes on with the choice just made.
        if (reply.remember)
            co_await persistAdminPreference(profile, runAsAdmin ? UserAdminPreference::preferAdmin
                                                                : UserAdminPreference::preferNoAdmin);
        use = runAsAdmin;
        wait = use && options.enableTun;
        reduce = !runAsAdmin;
        break;
    }
    // Any other decision leaves all three flags false: the service is turned off, any confirmation
    // is cleared, and the options are not resent.
    default:
        break;
    }

    // Only a core interface that implements AdminBgServiceSettings is configured; any other
    // interface goes straight to the resend.
    if (auto *settings = dynamic_cast<AdminBgServiceSettings *>(&m_coreService->coreInterface())) {
        settings->setUseAdminBgService(use);
        if (wait) {
            // The callback holds a QPointer and a weak_ptr, so when it is called later it can see
            // whether the container and the pass record still exist.
            QPointer<ProviderContainer> container = m_container;
            std::weak_ptr<Pass> pass = m_pass;
            // The core interface keeps the confirmation past this pass and this repository (a reload
            // that falls back to a restart asks it again), so it holds nothing of the repository.
            settings->setConfirmAdminBgStart(
                [container, pass](AdminBgServiceSettings::Pending pending) -> QCoro::Task<bool> {
                    return confirmAdminStart(container, pass, std::move(pending));
                });
        } else {
            // Clearing removes any confirmation that an earlier pass installed.
            settings->setConfirmAdminBgStart(nullptr);
        }
    }

    if (reduce) {
        // The reduced options replace m_lastAppliedOptions, so reconnect later compares against
        // what the core actually received.
        SingboxConfigOption reduced = options;
        reduced.tlsTricks.mixedSniCase = false;
        m_lastAppliedOptions = reduced;
        co_await sendOptions(reduced);
    } else if (use) {
        co_await sendOptions(options);
    }
}

// If the container is gone, the answer is false and `pending` is never handed to the waiting
// dialog.
QCoro::Task<bool> ConnectionRepository::confirmAdminStart(QPointer<ProviderContainer> container,
                                                          std::weak_ptr<Pass> pass,
                                                          AdminBgServiceSettings::Pending pending)
{
    if (!container)
        co_return false;
    const auto prompts = container->read(connectionPromptsProvider);
    // The flag is written only while this pass's record is still alive, so a late confirmation
    // from an earlier pass never marks the current pass.
    const auto refused = [&pass] {
        if (const auto current = pass.lock())
            current->adminRefused = true;
    };
    try {
        const bool finished = co_await prompts->runWhileAdminWaiting(std::move(pending));
        // Leaving the dialog before `pending` finishes counts as a refusal.
        if (!finished)
            refused();
        co_return finished;
    } catch (...) {
        // Only an administrator refusal marks the pass; every exception is rethrown.
        if (isAdminRefusal(std::current_exception()))
            refused();
        throw;
    }
}

// The system-proxy service mode is saved first, so the reapplied options are built with it, and
// the admin preparation is then run again on those options.
QCoro::Task<void> ConnectionRepository::switchToSystemProxy(ProfileEntity profile)
{
    loggy().info(QStringLiteral("switching to system proxy mode instead of asking for administrator"));
    co_await m_container->read(ConfigOptions::serviceMode)->update(ServiceMode::systemProxy);
    const ConnectionResult applied = co_await applyConfigOption(profile);
    // The failure is thrown as a ConnectionFailure, so connectOnce's catch keeps its case.
    if (!applied)
        throw applied.error();
    const auto translations = m_container->read(translationsProvider);
    const QString key = QStringLiteral("dialogs.adminBgService.vpnNeedsAdmin.switched");
    // Without loaded translations, the toast shows the key itself.
    prompts()->showInfoToast(translations.hasValue() && *translations.value() ? (*translations.value())->text(key)
                                                                              : key);
    co_await prepareAdminBgService(profile);
}

QCoro::Task<void> ConnectionRepository::persistAdminPreference(ProfileEntity profile, UserAdminPreference preference)
{
    // A profile without an override gets one with version 3 and auto update not disabled, then the
    // chosen preference.
    UserOverride choices = profile.userOverride().value_or(UserOverride{});
    if (!profile.userOverride()) {
        choices.version = 3;
        choices.isAutoUpdateDisable = false;
        choices.adminPreference = UserAdminPreference::unset;
    }
    choices.adminPreference = preference;
    ProfileEntity changed = profile.copyWith({.userOverride = std::optional<UserOverride>(choices)});
    // A failure to store is only logged and does not stop the connection.
    const auto stored = co_await prompts()->storeProfileChoices(std::move(changed));
    if (!stored)
        loggy().warning(QStringLiteral("could not persist admin preference: ") + stored.error());
}

QCoro::Task<ConnectionResult> ConnectionRepository::disconnect()
{
    // A stop error becomes an unexpected failure carrying the core's text.
    const CoreResult<> stopped = co_await m_coreService->stop();
    if (!stopped)
        co_return std::unexpected(unexpectedText(stopped.error()));
    co_return ConnectionResult();
}

QCoro::Task<ConnectionResult> ConnectionRepository::reconnect(ProfileEntity profile, bool disableMemoryLimit)
{
    // Copied before applying, because applyConfigOption overwrites m_lastAppliedOptions.
    const std::optional<SingboxConfigOption> previous = m_lastAppliedOptions;
    const ConnectionResult applied = co_await applyConfigOption(profile);
    if (!applied)
        co_return applied;
    // For example, a change from "proxy" to "vpn" stops the core and runs a full connect with its
    // admin checks. The same mode, or no earlier options, reloads in place.
    if (previous && m_lastAppliedOptions && serviceModeText(*previous) != serviceModeText(*m_lastAppliedOptions)) {
        loggy().info(QStringLiteral("service mode changed from %1 to %2, reconnecting")
                         .arg(serviceModeText(*previous), serviceModeText(*m_lastAppliedOptions)));
        const ConnectionResult stopped = co_await disconnect();
        // The stop result is ignored; connect runs whatever it was.
        Q_UNUSED(stopped);
        co_return co_await connect(profile, disableMemoryLimit);
    }
    QString configPath;
    try {
        configPath = configPathOf(profile);
    } catch (...) {
        co_return std::unexpected(failureOf(std::current_exception()));
    }
    // A reload does not run the elevated-service decision again.
    const CoreResult<> reloaded = co_await m_coreService->reload(configPath, profile.name(), disableMemoryLimit);
    if (!reloaded)
        co_return std::unexpected(unexpectedText(reloaded.error()));
    co_return ConnectionResult();
}

Stream<ConnectionStatus> ConnectionRepository::watchConnectionStatus()
{
    return m_coreService->watchStatus().map([](CoreStatus status) { return ConnectionStatus::fromCoreStatus(status); });
}

// Kept alive once built. Reading it before the application directories have loaded throws.
const Provider<std::shared_ptr<ConnectionRepository>> connectionRepositoryProvider(
    QStringLiteral("connectionRepositoryProvider"), Lifetime::keepAlive, [](Ref &ref) {
        const AsyncValue<Directories> directories = ref.watch(appDirectoriesProvider);
        if (!directories.hasValue())
            throw std::logic_error("the application directories are not loaded yet");
        return std::make_shared<ConnectionRepository>(ref.container(), ref.watch(quorvelCoreServiceProvider),
                                                      ref.watch(configOptionRepositoryProvider),
                                                      *ref.watch(profilePathResolverProvider));
    });

} // namespace wendrake
