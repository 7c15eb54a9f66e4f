/*
 * Declares the profile store's interface and its implementation, which works through five
 * collaborators: a data source, a path resolver, the core service, the connection options and a
 * parser, all held by shared pointer. ProfileConnectionOptions hides how a profile's override is
 * merged into the full connection options, and whether a running connection needs its own options
 * sent again after another profile was validated. Every asynchronous operation is a QCoro task
 * carrying a ProfileResult, and watchAll hands out a stream of profile lists. The repository
 * reaches callers through an async provider whose handle is ready only after init succeeded.
 */
#pragma once

#include "core/logger/logger.h"
#include "core/provider/provider.h"
#include "core/utils/stream.h"
#include "features/settings/model/config_option_failure.h"
#include "features/profile/data/profile_data_source.h"
#include "features/profile/data/profile_parser.h"
#include "features/profile/data/profile_path_resolver.h"
#include "quorvelcore/facade/quorvel_core_service.h"
#include "singbox/model/singbox_config_option.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

namespace wendrake {

// What the profile store needs of the connection options. The option repository and the connection
// repository provide the real one; until they exist the default below serves.
class ProfileConnectionOptions {
public:
    // Virtual, so an implementation deleted through a ProfileConnectionOptions pointer runs its
    // own destructor.
    virtual ~ProfileConnectionOptions() = default;
    // The connection options with a profile's override merged in.
    virtual QCoro::Task<std::expected<SingboxConfigOption, ConfigOptionFailure>>
    fullOptionsOverrided(QString overrideJson) = 0;
    // Validating a profile leaves the core with that profile's options; while a connection runs,
    // the store sends the running profile's options again afterwards. None while disconnected.
    virtual std::optional<QString> runningProfileOverride() const = 0;
};

// Default options with the override merged in; never connected.
class DefaultConnectionOptions : public ProfileConnectionOptions {
public:
    QCoro::Task<std::expected<SingboxConfigOption, ConfigOptionFailure>>
    fullOptionsOverrided(QString overrideJson) override;
    // Always empty, so with this default in use the store never sends a running profile's options
    // again after a validation.
    std::optional<QString> runningProfileOverride() const override { return std::nullopt; }
};

// The value type of watchAll's stream results: the profiles in the order the stream was asked for.
struct ProfileList {
    std::vector<ProfileEntity> profiles;
};

// Every member is pure virtual. A failure travels inside the returned ProfileResult, and
// ProfileResult<> carries no value on success.
class ProfileRepository {
public:
    virtual ~ProfileRepository() = default;
    virtual QCoro::Task<ProfileResult<>> init() = 0;
    // Default arguments bind to the static type. A call made through ProfileRepositoryImpl, whose
    // override declares no defaults, must pass both arguments.
    virtual Stream<ProfileResult<ProfileList>> watchAll(ProfilesSort sort = ProfilesSort::lastUpdate,
                                                        SortMode sortMode = SortMode::ascending) = 0;
    // An unknown id can come back as a success holding an empty optional, which is distinct from a
    // failed lookup.
    virtual QCoro::Task<ProfileResult<std::optional<ProfileEntity>>> getById(QString id) = 0;
    virtual QCoro::Task<ProfileResult<QString>> getRawConfig(QString id) = 0;
    virtual QCoro::Task<ProfileResult<QString>> generateConfig(QString id) = 0;
    // The cancel token is shared between the caller and the running fetch, so either side can hold
    // it for as long as the fetch lasts.
    virtual QCoro::Task<ProfileResult<>> upsertRemote(QString url, std::optional<UserOverride> userOverride,
                                                      std::shared_ptr<CancelToken> cancelToken, bool activate,
                                                      OnRetry onRetry) = 0;
    virtual QCoro::Task<ProfileResult<QString>> addLocal(QString content, std::optional<UserOverride> userOverride) = 0;
    virtual QCoro::Task<ProfileResult<>> offlineUpdate(ProfileEntity profile, QString content) = 0;
    virtual QCoro::Task<ProfileResult<>> validateConfig(QString path, QString tempPath, QString overrideJson) = 0;
    virtual QCoro::Task<ProfileResult<>> setAsActive(QString id) = 0;
    virtual QCoro::Task<ProfileResult<>> setPinned(QString id, bool pinned) = 0;
    virtual QCoro::Task<ProfileResult<>> setUserOverride(QString id, UserOverride userOverride) = 0;
    virtual QCoro::Task<ProfileResult<>> deleteById(QString id, bool wasActive) = 0;
};

class ProfileRepositoryImpl final : public ProfileRepository {
    WENDRAKE_INFRA_LOGGER(ProfileRepositoryImpl)
public:
    ProfileRepositoryImpl(std::shared_ptr<ProfileDataSource> dataSource, std::shared_ptr<ProfilePathResolver> paths,
                          std::shared_ptr<QuorvelCoreService> core, std::shared_ptr<ProfileConnectionOptions> options,
                          std::shared_ptr<ProfileParser> parser);

    // The implementation repeats the interface one to one; only the two private helpers below are
    // its own.
    QCoro::Task<ProfileResult<>> init() override;
    Stream<ProfileResult<ProfileList>> watchAll(ProfilesSort sort, SortMode sortMode) override;
    QCoro::Task<ProfileResult<std::optional<ProfileEntity>>> getById(QString id) override;
    QCoro::Task<ProfileResult<QString>> getRawConfig(QString id) override;
    QCoro::Task<ProfileResult<QString>> generateConfig(QString id) override;
    QCoro::Task<ProfileResult<>> upsertRemote(QString url, std::optional<UserOverride> userOverride,
                                              std::shared_ptr<CancelToken> cancelToken, bool activate,
                                              OnRetry onRetry) override;
    QCoro::Task<ProfileResult<QString>> addLocal(QString content, std::optional<UserOverride> userOverride) override;
    QCoro::Task<ProfileResult<>> offlineUpdate(ProfileEntity profile, QString content) override;
    QCoro::Task<ProfileResult<>> validateConfig(QString path, QString tempPath, QString overrideJson) override;
    QCoro::Task<ProfileResult<>> setAsActive(QString id) override;
    QCoro::Task<ProfileResult<>> setPinned(QString id, bool pinned) override;
    QCoro::Task<ProfileResult<>> setUserOverride(QString id, UserOverride userOverride) override;
    QCoro::Task<ProfileResult<>> deleteById(QString id, bool wasActive) override;

private:
    // Takes an override JSON string, the same form that runningProfileOverride returns.
    QCoro::Task<ProfileResult<>> sendOptions(QString overrideJson);
    QCoro::Task<ProfileResult<>> edit(QString id, ProfileEntriesCompanion row);

    // Each collaborator is shared, so the repository keeps all five alive for as long as it
    // exists.
    std::shared_ptr<ProfileDataSource> m_dataSource;
    std::shared_ptr<ProfilePathResolver> m_paths;
    std::shared_ptr<QuorvelCoreService> m_core;
    std::shared_ptr<ProfileConnectionOptions> m_options;
    std::shared_ptr<ProfileParser> m_parser;
};

// The core's FetchUrl with its 30 s limit, aborted when the token is cancelled.
CoreFetch coreFetchOver(std::shared_ptr<QuorvelCoreService> service, int timeoutMs = 30000);

// Providers for the collaborators that the constructor takes.
extern const Provider<std::shared_ptr<ProfileDataSource>> profileDataSourceProvider;
extern const Provider<std::shared_ptr<ProfilePathResolver>> profilePathResolverProvider;
extern const Provider<std::shared_ptr<ProfileParser>> profileParserProvider;
// Defined by the connection feature: the real options and the running connection.
extern const Provider<std::shared_ptr<ProfileConnectionOptions>> profileConnectionOptionsProvider;
// Ready once init succeeded.
struct ProfileRepositoryHandle {
    // Held as the interface, so consumers of the provider see only ProfileRepository.
    std::shared_ptr<ProfileRepository> repository;
};
// Consumers await this provider instead of reading it directly, because its value exists only
// after the asynchronous init.
extern const AsyncProvider<ProfileRepositoryHandle> profileRepositoryProvider;

} // namespace wendrake
