#pragma once

#include "core/http_client/app_http_client.h"
#include "core/logger/logger.h"
#include "core/db/tables.h"
#include "features/profile/model/profile_entity.h"
#include "features/profile/model/profile_failure.h"
#include "features/profile/model/profile_override.h"
#include "quorvelcore/proto/qcore.pb.h"

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace wendrake {

template <typename T = void> using ProfileResult = std::expected<T, ProfileFailure>;

// Subscription headers: name to one text, or to a list of texts when the response repeated the header.
using HeaderMap = nlohmann::ordered_json;

// A header map as a task's value (a bare JSON value would be constructible from anything).
struct Headers {
    HeaderMap map;
};

// (failure of the attempt that just failed, number of the next attempt, attempts in all).
using OnRetry = std::function<void(const ProfileFailure &, int, int)>;

// The core's download of a URL; the error side means the core could not be asked at all. A token
// cancelled while the call runs aborts it.
struct CoreFetchResult {
    std::expected<qcore::FetchUrlResponse, QString> value;
};
using CoreFetch =
    std::function<QCoro::Task<CoreFetchResult>(QString url, QString userAgent, std::shared_ptr<CancelToken> token)>;

// Turns a subscription link or configuration text into a profile file plus its headers, and builds
// the rows the repository stores.
class ProfileParser {
    WENDRAKE_INFRA_LOGGER(ProfileParser)
public:
    static const QStringList acceptedHeaders;
    static constexpr int attempts = 2;

    ProfileParser(std::shared_ptr<AppHttpClient> http, CoreFetch coreFetch);

    AppHttpClient &http() const { return *m_http; }
    // The pause before the second attempt.
    void setRetryDelay(std::chrono::milliseconds delay) { m_retryDelay = delay; }

    // ---- download ----
    QCoro::Task<ProfileResult<Headers>> downloadProfile(QString url, QString path, std::shared_ptr<CancelToken> token,
                                                        OnRetry onRetry);
    static ProfileResult<HeaderMap> populateHeaders(const QString &content,
                                                    const std::optional<HeaderMap> &remoteHeaders = std::nullopt);
    static HeaderMap parseHeadersFromContent(const QString &content);
    static HeaderMap mergeAndValidateHeaders(const HeaderMap &contentHeaders, HeaderMap responseHeaders);
    static std::optional<SubscriptionInfo> parseSubscriptionInfo(const QString &text);
    static QString filenameFromContentDisposition(const QString &text);
    static QString decodeBase64Title(const QString &text);
    QCoro::Task<ProfileResult<QString>> expandLinks(QString content, std::shared_ptr<CancelToken> token);
    static bool isSubscriptionLink(const QString &line);
    // Inner links reach only outside hosts: never loopback or link-local, where the core's own
    // control ports listen.
    static bool mayFetchInnerLink(const QUrl &url);
    QCoro::Task<ProfileResult<>> expandLinksInFile(QString path, std::shared_ptr<CancelToken> token);

    // ---- profiles and rows ----
    static ProfileResult<ProfileEntity> parse(const ProfileEntity &profile, const QString &path);
    static QString protocol(const QString &text);
    QCoro::Task<ProfileResult<ProfileEntriesCompanion>> addRemote(QString id, QString url, QString tempPath,
                                                                  std::optional<UserOverride> userOverride,
                                                                  std::shared_ptr<CancelToken> token, OnRetry onRetry);
    QCoro::Task<ProfileResult<ProfileEntriesCompanion>>
    updateRemote(RemoteProfileEntity profile, QString tempPath, std::shared_ptr<CancelToken> token, OnRetry onRetry);
    QCoro::Task<ProfileResult<ProfileEntriesCompanion>> addLocal(QString content, QString id, QString tempPath,
                                                                 std::optional<UserOverride> userOverride);
    static ProfileResult<ProfileEntriesCompanion> offlineUpdate(const ProfileEntity &profile, const QString &path);

    // ---- the per-profile override ----
    static OptionJson &applyProfileOverride(OptionJson &base, const QString &overrideJson)
    {
        return ProfileOverride::apply(base, overrideJson);
    }
    static QString profileOverride(const std::optional<HeaderMap> &headers,
                                   const std::optional<UserOverride> &userOverride)
    {
        return ProfileOverride::build(headers, userOverride);
    }
    static QString profileOverrideHelper(const ProfileEntriesCompanion &row);

private:
    enum class Row { insert, update };
    // `parse` of the profile, then the row for a new or a changed profile.
    static ProfileResult<ProfileEntriesCompanion> completedRow(const ProfileEntity &profile, const QString &path,
                                                               Row row);
    QCoro::Task<ProfileResult<Headers>> downloadOnce(QString url, QString path, std::shared_ptr<CancelToken> token);
    // Download, header reading and inner-link expansion of an add or update.
    QCoro::Task<ProfileResult<Headers>> fetchIntoFile(QString url, QString tempPath, std::shared_ptr<CancelToken> token,
                                                      OnRetry onRetry);
    // Reads, decodes and scans the file off the event loop.
    QCoro::Task<ProfileResult<Headers>> readHeaders(QString path, std::optional<HeaderMap> remote);
    static QCoro::Task<void> expandWorker(ProfileParser *self, std::shared_ptr<struct Expansion> job);

    std::shared_ptr<AppHttpClient> m_http;
    CoreFetch m_coreFetch;
    std::chrono::milliseconds m_retryDelay{1000};
};

// Headers as they are kept in the profile row, and back.
ProfileHeaders storedHeaders(const HeaderMap &headers);
HeaderMap headerMapOf(const std::optional<ProfileHeaders> &headers);

} // namespace wendrake
