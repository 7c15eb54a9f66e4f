/*
 * Asks a GeoIP web service for the user's country code, over a short-lived HTTP client of its own.
 * The settings come from a kept-alive provider, so tests can replace the address and HTTP options.
 * Transport errors, non-200 answers and malformed JSON become a RegionLookupFailure carrying a
 * status when the server sent one. A missing or null country code gives an empty string instead.
 */
#include "region_lookup.h"

#include <nlohmann/json.hpp>

using namespace std::chrono_literals;

namespace wendrake {

namespace {
// 64 KiB cap on the answer body, passed to the client as its limit.
constexpr qint64 kMaxAnswerBytes = 64 * 1024;
}

RegionLookupSettings defaultRegionLookupSettings()
{
    RegionLookupSettings settings;
    settings.base = QUrl(QStringLiteral(WENDRAKE_GEOIP_URL));
    // Two seconds, so the first-run page does not wait long on the network.
    settings.http.timeout = 2s;
    return settings;
}

const Provider<RegionLookupSettings> regionLookupSettingsProvider(QStringLiteral("regionLookupSettingsProvider"),
                                                                  Lifetime::keepAlive,
                                                                  [](Ref &) { return defaultRegionLookupSettings(); });

QCoro::Task<std::expected<QString, RegionLookupFailure>> lookUpCountryCode(RegionLookupSettings settings)
{
    const QString scheme = settings.base.scheme();
    // Rejects an address that is invalid, has no host or is not http(s), without sending anything.
    if (!settings.base.isValid() || settings.base.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        co_return std::unexpected(RegionLookupFailure{std::nullopt, QStringLiteral("no lookup address")});
    const QUrl url = settings.base.resolved(QUrl(QStringLiteral("/geoip/")));
    // A client of its own: the lookup names itself as a browser and gives up sooner. It goes on
    // the event loop, never inside the call that resumed us, which may still be its reply's.
    const std::shared_ptr<AppHttpClient> client(
        new AppHttpClient(QString::fromLatin1(kRegionLookupUserAgent), settings.http),
        [](AppHttpClient *c) { c->deleteLater(); });
    GetOptions options;
    options.responseType = ResponseType::bytes;
    options.maxBodyBytes = kMaxAnswerBytes;
    const HttpResult<HttpResponse> answer = co_await client->get(url, options);
    if (!answer) {
        const HttpError &error = answer.error();
        // Only an HTTP error answer with a status other than 200 keeps its status code; timeouts
        // and other failures carry text only.
        if (error.kind == HttpErrorKind::badResponse && error.statusCode && *error.statusCode != 200)
            co_return std::unexpected(RegionLookupFailure{error.statusCode, error.toString()});
        co_return std::unexpected(RegionLookupFailure{std::nullopt, error.toString()});
    }
    // A response object may still hold a non-200 status; it is reported with its code and no
    // detail.
    if (answer->statusCode != 200)
        co_return std::unexpected(RegionLookupFailure{answer->statusCode, QString()});
    // Parsing without exceptions: malformed input gives a discarded value, which the object check
    // below rejects.
    const auto json = nlohmann::json::parse(answer->bytes.begin(), answer->bytes.end(), nullptr, false);
    if (!json.is_object())
        co_return std::unexpected(RegionLookupFailure{std::nullopt, QStringLiteral("the answer is not a JSON object")});
    const auto field = json.find("country_code");
    // Absent or null counts as success with an empty code, which regionLocaleOf maps to (other,
    // en).
    if (field == json.end() || field->is_null())
        co_return QString();
    if (!field->is_string())
        co_return std::unexpected(RegionLookupFailure{std::nullopt, QStringLiteral("country_code is not a text")});
    co_return QString::fromStdString(field->get<std::string>());
}

} // namespace wendrake
