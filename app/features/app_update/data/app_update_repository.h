#pragma once

#include "core/provider/provider.h"
#include "features/app_update/model/app_update_failure.h"
#include "features/app_update/model/remote_version_entity.h"

#include <QUrl>

#include <QCoro/QCoroTask>

#include <expected>
#include <memory>

namespace wendrake {

class AppHttpClient;

using LatestVersionResult = std::expected<RemoteVersionEntity, AppUpdateFailure>;

class AppUpdateRepository {
public:
    virtual ~AppUpdateRepository() = default;
    // The newest release that qualifies; never throws.
    virtual QCoro::Task<LatestVersionResult> getLatestVersion(bool includePreReleases) = 0;
};

class AppUpdateRepositoryImpl final : public AppUpdateRepository {
public:
    // A release list beyond these is refused rather than read.
    static constexpr qint64 maxListBytes = 8LL * 1024 * 1024;
    static constexpr std::size_t maxReleases = 1000;

    AppUpdateRepositoryImpl(std::shared_ptr<AppHttpClient> client, QUrl releasesUrl);
    QCoro::Task<LatestVersionResult> getLatestVersion(bool includePreReleases) override;

private:
    static QCoro::Task<LatestVersionResult> fetch(std::shared_ptr<AppHttpClient> client, QUrl url,
                                                  bool includePreReleases);

    std::shared_ptr<AppHttpClient> m_client;
    QUrl m_url;
};

// The release list's address, a build setting; tests point it at a server of their own.
extern const Provider<QUrl> appUpdateReleasesUrlProvider;
// Kept alive; built again when the HTTP client changes.
extern const Provider<std::shared_ptr<AppUpdateRepository>> appUpdateRepositoryProvider;

} // namespace wendrake
