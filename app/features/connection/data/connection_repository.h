#pragma once

#include "core/logger/logger.h"
#include "core/provider/provider.h"
#include "core/utils/stream.h"
#include "features/connection/data/connection_prompts.h"
#include "features/connection/model/connection_failure.h"
#include "features/connection/model/connection_status.h"
#include "features/profile/data/profile_path_resolver.h"
#include "features/profile/model/profile_entity.h"
#include "features/settings/data/config_option_repository.h"
#include "quorvelcore/admin_bg/admin_bg_service_settings.h"
#include "quorvelcore/facade/quorvel_core_service.h"

#include <QCoro/QCoroTask>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace wendrake {

using ConnectionResult = std::expected<void, ConnectionFailure>;

// "router", "vpn", "system-proxy" or "proxy".
QString serviceModeText(const SingboxConfigOption &options);

// Asks for the terms of the outside services that a chain of `options` would use, once each: a
// refusal is the failure that names the service, an acceptance is remembered. Options without a
// chain need nothing.
QCoro::Task<ConnectionResult> ensureChainConsent(ProviderContainer &container, ConnectionPrompts &prompts,
                                                 SingboxConfigOption options);

// The one way from the connection state machine to the core service.
class ConnectionRepository {
    WENDRAKE_INFRA_LOGGER(ConnectionRepositoryImpl)
public:
    using OverrideText = std::function<QString(const ProfileEntity &)>;

    ConnectionRepository(ProviderContainer &container, std::shared_ptr<QuorvelCoreService> coreService,
                         std::shared_ptr<ConfigOptionRepository> configOptionRepository,
                         ProfilePathResolver profilePathResolver);

    QCoro::Task<ConnectionResult> setup();
    QCoro::Task<ConnectionResult> connect(ProfileEntity profile, bool disableMemoryLimit);
    QCoro::Task<ConnectionResult> disconnect();
    QCoro::Task<ConnectionResult> reconnect(ProfileEntity profile, bool disableMemoryLimit);
    QCoro::Task<ConnectionResult> applyConfigOption(ProfileEntity profile);
    Stream<ConnectionStatus> watchConnectionStatus();

    const std::optional<SingboxConfigOption> &lastAppliedOptions() const { return m_lastAppliedOptions; }
    bool isSetUp() const { return m_isSetUp; }
    const CoreStatus &coreStatus() const { return m_coreService->currentStatus(); }
    // The JSON text merged into a profile's options; none by default.
    void setProfileOverride(OverrideText overrideText) { m_overrideText = std::move(overrideText); }

private:
    QCoro::Task<ConnectionResult> connectOnce(ProfileEntity profile, bool disableMemoryLimit);
    QCoro::Task<void> prepareAdminBgService(ProfileEntity profile);
    QCoro::Task<void> switchToSystemProxy(ProfileEntity profile);
    QCoro::Task<void> persistAdminPreference(ProfileEntity profile, UserAdminPreference preference);
    QCoro::Task<void> sendOptions(SingboxConfigOption options);
    static QCoro::Task<bool> confirmAdminStart(QPointer<ProviderContainer> container, bool *refused,
                                               AdminBgServiceSettings::Pending pending);
    QString configPathOf(const ProfileEntity &profile) const;
    std::shared_ptr<ConnectionPrompts> prompts() const;

    QPointer<ProviderContainer> m_container;
    std::shared_ptr<QuorvelCoreService> m_coreService;
    std::shared_ptr<ConfigOptionRepository> m_configOptionRepository;
    ProfilePathResolver m_profilePathResolver;
    OverrideText m_overrideText;
    std::optional<SingboxConfigOption> m_lastAppliedOptions;
    bool m_isSetUp = false;
    bool m_vpnChoiceAsked = false;
    bool m_adminRefused = false;
    int m_refusals = 0;
};

extern const Provider<std::shared_ptr<ConnectionRepository>> connectionRepositoryProvider;

} // namespace wendrake
