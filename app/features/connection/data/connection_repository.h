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
    ConnectionRepository(ProviderContainer &container, std::shared_ptr<QuorvelCoreService> coreService,
                         std::shared_ptr<ConfigOptionRepository> configOptionRepository,
                         ProfilePathResolver profilePathResolver);
    virtual ~ConnectionRepository() = default;

    QCoro::Task<ConnectionResult> setup();
    QCoro::Task<ConnectionResult> connect(ProfileEntity profile, bool disableMemoryLimit);
    QCoro::Task<ConnectionResult> disconnect();
    QCoro::Task<ConnectionResult> reconnect(ProfileEntity profile, bool disableMemoryLimit);
    QCoro::Task<ConnectionResult> applyConfigOption(ProfileEntity profile);
    virtual Stream<ConnectionStatus> watchConnectionStatus();

    const std::optional<SingboxConfigOption> &lastAppliedOptions() const { return m_lastAppliedOptions; }
    bool isSetUp() const { return m_isSetUp; }
    const CoreStatus &coreStatus() const { return m_coreService->currentStatus(); }

private:
    // What one connect pass learnt. Shared with the elevated-service confirmation, which the long-lived
    // core interface keeps and may call after this repository is gone.
    struct Pass {
        bool vpnChoiceAsked = false;
        bool adminRefused = false;
    };

    QCoro::Task<ConnectionResult> connectOnce(ProfileEntity profile, bool disableMemoryLimit);
    QCoro::Task<void> prepareAdminBgService(ProfileEntity profile);
    QCoro::Task<void> switchToSystemProxy(ProfileEntity profile);
    QCoro::Task<void> persistAdminPreference(ProfileEntity profile, UserAdminPreference preference);
    QCoro::Task<void> sendOptions(SingboxConfigOption options);
    static QCoro::Task<bool> confirmAdminStart(QPointer<ProviderContainer> container, std::weak_ptr<Pass> pass,
                                               AdminBgServiceSettings::Pending pending);
    QString configPathOf(const ProfileEntity &profile) const;
    std::shared_ptr<ConnectionPrompts> prompts() const;

    QPointer<ProviderContainer> m_container;
    std::shared_ptr<QuorvelCoreService> m_coreService;
    std::shared_ptr<ConfigOptionRepository> m_configOptionRepository;
    ProfilePathResolver m_profilePathResolver;
    std::optional<SingboxConfigOption> m_lastAppliedOptions;
    bool m_isSetUp = false;
    std::shared_ptr<Pass> m_pass = std::make_shared<Pass>();
    int m_refusals = 0;
};

extern const Provider<std::shared_ptr<ConnectionRepository>> connectionRepositoryProvider;

} // namespace wendrake
