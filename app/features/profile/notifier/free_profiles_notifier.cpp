/*
 * Loads the free-profiles document, first through the core service's URL fetch and, when that
 * yields nothing, through the app's HTTP client. A second provider then filters the list by the
 * configured region. Both download paths parse through parseDocument, which requires a JSON object
 * and reads its profiles through FreeProfilesModel. throughCore turns every failure into nullopt,
 * so the HTTP path runs after any core failure. On the HTTP path, a non-200 status gives an empty
 * list, while a transport or parse failure becomes a provider error.
 */
#include "features/profile/notifier/free_profiles_notifier.h"

#include "core/http_client/http_client_provider.h"
#include "core/logger/logger.h"
#include "features/profile/data/profile_repository.h"
#include "features/settings/data/config_options.h"
#include "quorvelcore/facade/quorvel_core_service_provider.h"

#include <QStringDecoder>

#include <stdexcept>

namespace wendrake {

namespace {

Logger &loggy()
{
    return appLogger(QStringLiteral("FreeProfilesNotifier"));
}

// nlohmann::json::parse throws on malformed text. A valid document that is not an object, such as
// an array, throws too. Both reach the caller's catch block.
FreeProfileList parseDocument(const QString &body)
{
    // toStdString converts to UTF-8, the encoding the JSON parser reads.
    const auto json = nlohmann::json::parse(body.toStdString());
    if (!json.is_object())
        throw std::runtime_error("the free-profiles document is not an object");
    return FreeProfileList{FreeProfilesModel::fromJson(json).profiles};
}

// Strict: malformed bytes fail.
QString decodeUtf8(const std::string &bytes)
{
    // QStringDecoder does not throw; it records invalid input, which hasError reports after the
    // whole buffer is decoded. The exception raised from that lands in throughCore's catch.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString out = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decoder.hasError())
        throw std::runtime_error("the free-profiles document is not UTF-8 text");
    return out;
}

// Four kinds of failure yield nullopt after a warning: a failed fetch, a core error code, a
// non-200 status, or a decode or parse exception.
QCoro::Task<std::optional<FreeProfileList>> throughCore(std::shared_ptr<QuorvelCoreService> core, QString url,
                                                        QString userAgent)
{
    try {
        const CoreFetch fetch = coreFetchOver(core);
        // The core fetch gets a null token, so nothing can cancel it.
        const std::shared_ptr<CancelToken> noToken;
        const CoreFetchResult fetched = co_await fetch(url, userAgent, noToken);
        if (!fetched.value) {
            loggy().warning(QStringLiteral("core download of the free profiles failed"), fetched.value.error());
            co_return std::nullopt;
        }
        const qcore::FetchUrlResponse &response = *fetched.value;
        // Success needs both no core error and status 200. For example, no error with status 404
        // logs "HTTP 404", while a core error logs the error's enum name followed by its detail
        // text.
        if (response.error() == qcore::FETCH_URL_ERROR_NONE && response.statuscode() == 200)
            co_return parseDocument(decodeUtf8(response.body()));
        const QString why = response.error() == qcore::FETCH_URL_ERROR_NONE
                                ? QStringLiteral("HTTP %1").arg(response.statuscode())
                                : QString::fromStdString(qcore::FetchUrlError_Name(response.error())) +
                                      QLatin1Char(' ') + QString::fromStdString(response.errordetail());
        loggy().warning(QStringLiteral("core download of the free profiles failed: ") + why);
    } catch (const std::exception &e) {
        loggy().warning(QStringLiteral("core download of the free profiles failed"), QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

QCoro::Task<ProviderResult<FreeProfileList>> load(Ref ref)
{
    const auto http = ref.watch(httpClientProvider);
    const auto core = ref.watch(quorvelCoreServiceProvider);
    const QString url = ref.watch(freeProfilesAddressProvider);
    // A list that parsed through the core is returned without the HTTP request, even when it is
    // empty.
    if (std::optional<FreeProfileList> viaCore = co_await throughCore(core, url, http->userAgent()))
        co_return *viaCore;

    GetOptions options;
    options.responseType = ResponseType::plain;
    const HttpResult<HttpResponse> answer = co_await http->get(QUrl(url), options);
    // The status comes from the response, or else from the error when it carries one. A failure
    // with a 503 status ends as an empty list. A failure with no status goes on to the try block.
    const std::optional<int> status = answer ? std::optional<int>(answer->statusCode) : answer.error().statusCode;
    // A non-200 status yields a successful empty list, not a provider error.
    if (status && *status != 200) {
        loggy().error(QStringLiteral("download of the free profiles failed: HTTP %1").arg(*status));
        co_return FreeProfileList{};
    }
    try {
        // Throwing here lets transport errors and parse errors share one catch, which turns both
        // into a ProviderError.
        if (!answer)
            throw HttpException(answer.error());
        co_return parseDocument(answer->text);
    } catch (const std::exception &e) {
        const QString what = QString::fromUtf8(e.what());
        loggy().error(QStringLiteral("download of the free profiles failed"), what);
        co_return std::unexpected(ProviderError{what});
    }
}

} // namespace

// Kept alive; the address comes from a build-time macro.
const Provider<QString> freeProfilesAddressProvider(QStringLiteral("freeProfilesAddressProvider"), Lifetime::keepAlive,
                                                    [](Ref &) { return QStringLiteral(WENDRAKE_FREE_PROFILES_URL); });

const AsyncProvider<FreeProfileList> freeProfilesNotifierProvider(QStringLiteral("freeProfilesNotifierProvider"),
                                                                  Lifetime::autoDispose, load);

const AsyncProvider<FreeProfileList> freeProfilesFilteredByRegionProvider(
    QStringLiteral("freeProfilesFilteredByRegionProvider"), Lifetime::autoDispose,
    [](Ref ref) -> QCoro::Task<ProviderResult<FreeProfileList>> {
        // The region enum's name is matched against each entry's region list. An entry with an
        // empty list is kept, and so is one whose list contains that name. Document order is
        // preserved.
        const QString region = enumName(ref.watch(ConfigOptions::region)->state());
        const ProviderResult<FreeProfileList> all = co_await ref.future(freeProfilesNotifierProvider);
        // A failed download of the full list is passed on unchanged.
        if (!all)
            co_return std::unexpected(all.error());
        FreeProfileList out;
        for (const FreeProfile &p : all->profiles)
            if (p.region.isEmpty() || p.region.contains(region))
                out.profiles.push_back(p);
        co_return out;
    });

} // namespace wendrake
