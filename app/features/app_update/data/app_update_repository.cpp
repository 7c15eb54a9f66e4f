/*
 * Fetches the release list from the configured URL and picks the newest release by version core.
 * The response is capped at maxListBytes and must be JSON with status 200. The list must be an
 * array of at most maxReleases objects. Transport failures and format errors become an unexpected
 * AppUpdateFailure carrying the error; a bad status or empty body gives one without an error.
 */
#include "features/app_update/data/app_update_repository.h"

#include "core/http_client/http_client_provider.h"
#include "core/logger/logger.h"
#include "features/app_update/data/github_release_parser.h"
#include "features/app_update/model/semver.h"

#include <nlohmann/json.hpp>

#include <exception>

namespace wendrake {

namespace {

Logger &repositoryLog()
{
    return infraLogger(QStringLiteral("AppUpdateRepositoryImpl"));
}

// Only major, minor and patch count, so equal cores keep the one listed first.
bool coreGreater(const RemoteVersionEntity &a, const RemoteVersionEntity &b)
{
    const auto va = SemVer::parse(a.version), vb = SemVer::parse(b.version);
    // A version SemVer cannot parse aborts the whole pick with a format error naming that version.
    if (!va || !vb)
        throw ReleaseFormatError(QStringLiteral("unreadable version [%1]").arg(va ? b.version : a.version).toStdString());
    return *va > *vb;
}

LatestVersionResult pickLatest(const nlohmann::json &list, bool includePreReleases)
{
    if (!list.is_array())
        throw ReleaseFormatError("the release list is not a list");
    if (list.size() > AppUpdateRepositoryImpl::maxReleases)
        throw ReleaseFormatError(QStringLiteral("the release list holds [%1] entries, more than [%2]")
                                     .arg(list.size())
                                     .arg(AppUpdateRepositoryImpl::maxReleases)
                                     .toStdString());
    std::optional<RemoteVersionEntity> best;
    for (const auto &element : list) {
        if (!element.is_object())
            throw ReleaseFormatError("an entry of the release list is not an object");
        auto parsed = GithubReleaseParser::parse(element);
        // Entries the parser rejects are skipped, and so are pre-releases unless they were asked
        // for.
        if (!parsed || (!includePreReleases && parsed->preRelease))
            continue;
        if (!best || coreGreater(*parsed, *best))
            best = std::move(parsed);
    }
    // An empty list, or one whose entries were all skipped, yields a failure without an error.
    if (!best)
        return std::unexpected(AppUpdateFailure::unexpected());
    return std::move(*best);
}

} // namespace

AppUpdateRepositoryImpl::AppUpdateRepositoryImpl(std::shared_ptr<AppHttpClient> client, QUrl releasesUrl)
    : m_client(std::move(client)), m_url(std::move(releasesUrl))
{
}

QCoro::Task<LatestVersionResult> AppUpdateRepositoryImpl::getLatestVersion(bool includePreReleases)
{
    // The client and URL are passed by value into the coroutine frame, so the fetch reads no
    // member after it suspends.
    return fetch(m_client, m_url, includePreReleases);
}

QCoro::Task<LatestVersionResult> AppUpdateRepositoryImpl::fetch(std::shared_ptr<AppHttpClient> client, QUrl url,
                                                                 bool includePreReleases)
{
    GetOptions options;
    options.responseType = ResponseType::json;
    options.maxBodyBytes = maxListBytes;
    auto response = co_await client->get(url, options);
    // Every result is made in a named local first: g++ 12 destroys temporaries of a co_return
    // expression that take default arguments twice.
    LatestVersionResult result = std::unexpected(AppUpdateFailure::unexpected(std::nullopt, std::nullopt));
    if (!response) {
        // A transport failure carries an HttpException built from the response's error.
        Error error{HttpException(response.error())};
        result = std::unexpected(AppUpdateFailure::unexpected(std::move(error), std::nullopt));
    } else if (response->statusCode != 200 || response->json.is_null()) {
        repositoryLog().warning(QStringLiteral("failed to fetch latest version info"));
    } else {
        try {
            result = pickLatest(response->json, includePreReleases);
        } catch (...) {
            Error error{std::current_exception()};
            result = std::unexpected(AppUpdateFailure::unexpected(std::move(error), std::nullopt));
        }
    }
    co_return result;
}

const Provider<QUrl> appUpdateReleasesUrlProvider(QStringLiteral("appUpdateReleasesUrlProvider"), Lifetime::keepAlive,
                                                  [](Ref &) { return QUrl(QStringLiteral(WENDRAKE_RELEASES_URL)); });

const Provider<std::shared_ptr<AppUpdateRepository>> appUpdateRepositoryProvider(
    QStringLiteral("appUpdateRepositoryProvider"), Lifetime::keepAlive, [](Ref &ref) {
        // Watches the client and the URL, so a change of either rebuilds the repository.
        return std::shared_ptr<AppUpdateRepository>(std::make_shared<AppUpdateRepositoryImpl>(
            ref.watch(httpClientProvider), ref.watch(appUpdateReleasesUrlProvider)));
    });

} // namespace wendrake
