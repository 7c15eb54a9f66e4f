/*
 * Defines every stored preference as a PreferencesNotifier provider with its key, default and
 * conversion to and from the stored form. From these it derives the one SingboxConfigOption the
 * core receives, rebuilt when any preference it watches changes. The export map pairs an export
 * key with each listed preference and supplies callbacks that turn a JSON document value into the
 * stored form before updating, resetting or importing through a container. The helpers at the top
 * build those mapping options: enums by name or key, strict or with a fallback, ports, addresses,
 * ranges, whole seconds and WARP blocks kept as JSON text.
 */
#include "features/settings/data/config_options.h"

#include "core/http_client/http_proxy_settings.h"
#include "features/crash_report/notifier/trace_session_notifier.h"
#include "features/route_rules/notifier/rules_notifier.h"
#include "features/settings/data/option_endpoints.h"
#include "quorvelcore/route_rule_json.h"
#include "utils/validators.h"

#include <limits>
#include <stdexcept>

namespace wendrake {

namespace {

// Example message form: "no <type name> is named [<text>]".
template <NamedEnum E> QString unknownName(const QString &text)
{
    return QStringLiteral("no %1 is named [%2]").arg(enumdetail::toQString(EnumTraits<E>::typeName), text);
}

// By name; an unknown text fails the reading, which gives the default with a warning.
template <NamedEnum E> PreferencesOptions<E, QString> byName()
{
    PreferencesOptions<E, QString> options;
    // An unexpected result marks the stored text as unreadable; mapTo writes the enum's name back.
    options.mapFrom = [](const QString &text) -> std::expected<E, QString> {
        if (auto value = enumFromName<E>(text))
            return *value;
        return std::unexpected(unknownName<E>(text));
    };
    options.mapTo = [](const E &value) { return enumName(value); };
    return options;
}

// By name; an unknown text is the fallback, silently.
template <NamedEnum E> PreferencesOptions<E, QString> byNameElse(E fallback)
{
    PreferencesOptions<E, QString> options;
    options.mapFrom = [fallback](const QString &text) -> std::expected<E, QString> {
        // Never returns unexpected, so an unknown name reads as the fallback without any warning.
        return enumFromName<E>(text).value_or(fallback);
    };
    options.mapTo = [](const E &value) { return enumName(value); };
    return options;
}

// Like byName, but it matches the enum's key form instead of its name.
template <KeyedEnum E> PreferencesOptions<E, QString> byKey()
{
    PreferencesOptions<E, QString> options;
    options.mapFrom = [](const QString &text) -> std::expected<E, QString> {
        if (auto value = enumFromKey<E>(text))
            return *value;
        return std::unexpected(QStringLiteral("no %1 has the key [%2]")
                                   .arg(enumdetail::toQString(EnumTraits<E>::typeName), text));
    };
    options.mapTo = [](const E &value) { return enumKey(value); };
    return options;
}

// Key form with a fallback: an unknown key reads as the fallback and never fails.
template <KeyedEnum E> PreferencesOptions<E, QString> byKeyElse(E fallback)
{
    PreferencesOptions<E, QString> options;
    options.mapFrom = [fallback](const QString &text) -> std::expected<E, QString> {
        return enumFromKey<E>(text).value_or(fallback);
    };
    options.mapTo = [](const E &value) { return enumKey(value); };
    return options;
}

// A hop mode: only psiphon and warp are read back; a profile hop is chosen per connection.
PreferencesOptions<ChainMode, QString> chainMode(ChainMode fallback)
{
    PreferencesOptions<ChainMode, QString> options;
    options.mapFrom = [fallback](const QString &text) -> std::expected<ChainMode, QString> {
        // What counts as a stored mode is chainModeFromStored's decision, given this hop's
        // fallback.
        return chainModeFromStored(text, fallback);
    };
    options.mapTo = [](const ChainMode &value) { return enumName(value); };
    return options;
}

// Only keys of serviceModeChoices are accepted; any other text silently reads as tun. The same
// choices are offered as possibleValues.
PreferencesOptions<ServiceMode, QString> serviceModeByKey()
{
    PreferencesOptions<ServiceMode, QString> options;
    options.mapFrom = [](const QString &text) -> std::expected<ServiceMode, QString> {
        for (ServiceMode mode : serviceModeChoices)
            if (enumKey(mode) == text)
                return mode;
        return ServiceMode::tun;
    };
    options.mapTo = [](const ServiceMode &value) { return enumKey(value); };
    options.possibleValues = std::vector<ServiceMode>(serviceModeChoices.begin(), serviceModeChoices.end());
    return options;
}

PreferencesOptions<IPv6Mode, QString> ipv6ModeByKey()
{
    PreferencesOptions<IPv6Mode, QString> options;
    options.mapFrom = [](const QString &text) -> std::expected<IPv6Mode, QString> { return ipv6ModeFromKey(text); };
    options.mapTo = [](const IPv6Mode &value) { return enumKey(value); };
    return options;
}

// The number is checked through its decimal text, for example 12334 becomes "12334"; the accepted
// range is isPort's.
PreferencesOptions<int> port()
{
    PreferencesOptions<int> options;
    options.validator = [](const int &value) { return isPort(QString::number(value)); };
    return options;
}

// Whitespace-only text counts as blank, so " " fails.
bool notBlank(const QString &text)
{
    return !text.trimmed().isEmpty();
}

// Blank text fails the check; the offered addresses become possibleValues.
PreferencesOptions<QString> address(QStringList offered)
{
    PreferencesOptions<QString> options;
    options.validator = notBlank;
    options.possibleValues = std::vector<QString>(offered.begin(), offered.end());
    return options;
}

// The TLS ranges read strictly (an empty text is no range); the WARP noise ranges take the empty
// text as the empty range.
PreferencesOptions<OptionalRange, QString> range(bool allowEmpty)
{
    PreferencesOptions<OptionalRange, QString> options;
    // The parse error's message becomes the mapping failure, and format writes the range back in
    // the text form that parse reads.
    options.mapFrom = [allowEmpty](const QString &text) -> std::expected<OptionalRange, QString> {
        auto parsed = OptionalRange::parse(text, allowEmpty);
        if (!parsed)
            return std::unexpected(parsed.error().message);
        return *parsed;
    };
    options.mapTo = [](const OptionalRange &value) { return value.format(); };
    return options;
}

// Stored as a plain count of seconds, so 600 seconds is kept as 600; any stored count reads back
// without a check.
PreferencesOptions<std::chrono::seconds, qint64> wholeSeconds()
{
    PreferencesOptions<std::chrono::seconds, qint64> options;
    options.mapFrom = [](const qint64 &seconds) -> std::expected<std::chrono::seconds, QString> {
        return std::chrono::seconds(seconds);
    };
    options.mapTo = [](const std::chrono::seconds &value) { return qint64(value.count()); };
    return options;
}

// A stored block is two levels deep at most; anything deeper is not one of ours.
constexpr int maxWarpBlockDepth = 8;

// An empty text, nesting deeper than the limit, invalid JSON, a non-object, or an object
// B::fromJson rejects all give B{}. parse runs with exceptions off, so bad text never throws here.
template <typename B> B readWarpBlock(const QString &text)
{
    if (text.isEmpty())
        return B{};
    const std::string utf8 = text.toStdString();
    bool tooDeep = false;
    const OptionJson json = OptionJson::parse(
        utf8,
        [&tooDeep](int depth, OptionJson::parse_event_t, OptionJson &) {
            // Once any event is too deep, every later value is discarded as well. tooDeep then
            // rejects the result even if the top level still came out as an object.
            if (depth > maxWarpBlockDepth)
                tooDeep = true;
            return !tooDeep;
        },
        false);
    if (tooDeep || json.is_discarded() || !json.is_object())
        return B{};
    auto block = B::fromJson(json);
    return block ? *block : B{};
}

// A WARP block kept as one compact JSON text; whatever does not read gives the default block.
template <typename B> PreferencesProvider<B, QString> warpBlock(const char *key)
{
    PreferencesOptions<B, QString> options;
    options.mapFrom = [](const QString &text) -> std::expected<B, QString> { return readWarpBlock<B>(text); };
    // Compact output without ASCII escaping; invalid UTF-8 is replaced instead of throwing.
    options.mapTo = [](const B &value) {
        return QString::fromStdString(value.toJson().dump(-1, ' ', false, OptionJson::error_handler_t::replace));
    };
    return PreferencesNotifier<B, QString>::create(QString::fromLatin1(key), B{}, options);
}

// Defaults to scan, and an unknown stored name silently reads as scan too.
PreferencesProvider<WarpEndpointSource, QString> warpEndpoint(const char *key)
{
    return PreferencesNotifier<WarpEndpointSource, QString>::create(
        QString::fromLatin1(key), WarpEndpointSource::scan, byNameElse(WarpEndpointSource::scan));
}

PreferencesProvider<bool> flag(const char *key, bool defaultValue)
{
    return PreferencesNotifier<bool>::create(QString::fromLatin1(key), defaultValue);
}

PreferencesProvider<int> number(const char *key, int defaultValue, PreferencesOptions<int> options = {})
{
    return PreferencesNotifier<int>::create(QString::fromLatin1(key), defaultValue, std::move(options));
}

PreferencesProvider<QString> text(const char *key, PreferencesOptions<QString> options = {})
{
    return PreferencesNotifier<QString>::create(QString::fromLatin1(key), QString(), std::move(options));
}

// A text preference with the secret flag set. Its three uses match the three export keys in
// privatePreferencesKeys.
PreferencesProvider<QString> secretText(const char *key)
{
    return text(key, {.secret = true});
}

template <NamedEnum E>
PreferencesProvider<E, QString> choice(const char *key, E defaultValue, PreferencesOptions<E, QString> options)
{
    return PreferencesNotifier<E, QString>::create(QString::fromLatin1(key), defaultValue, std::move(options));
}

PreferencesProvider<OptionalRange, QString> strictRange(const char *key, OptionalRange defaultValue)
{
    return PreferencesNotifier<OptionalRange, QString>::create(QString::fromLatin1(key), defaultValue, range(false));
}

// Defaults to the empty range, which the lenient parse also accepts as stored text.
PreferencesProvider<OptionalRange, QString> lenientRange(const char *key)
{
    return PreferencesNotifier<OptionalRange, QString>::create(QString::fromLatin1(key), OptionalRange{}, range(true));
}

// Defaults to none, meaning no id is stored; chain_profile_notifier fills it in.
PreferencesProvider<std::optional<QString>> optionalId(const char *key)
{
    return PreferencesNotifier<std::optional<QString>>::create(QString::fromLatin1(key), std::nullopt);
}

// ---- the export map

const char *jsonKindName(const OptionJson &value)
{
    return value.type_name();
}

// Example: a number where a string belongs gives "expected a string, found number".
[[noreturn]] void wrongKind(const char *expected, const OptionJson &value)
{
    throw std::invalid_argument(std::string("expected ") + expected + ", found " + jsonKindName(value));
}

template <typename S> S storedForm(const OptionJson &value);

// The kind must match exactly; nothing is converted, so a number never passes as text.
template <> QString storedForm<QString>(const OptionJson &value)
{
    if (!value.is_string())
        wrongKind("a string", value);
    return QString::fromStdString(value.get<std::string>());
}

// Strict too, so the text "true" fails where a boolean is expected.
template <> bool storedForm<bool>(const OptionJson &value)
{
    if (!value.is_boolean())
        wrongKind("a boolean", value);
    return value.get<bool>();
}

// Signed integers pass unchanged. Unsigned ones pass only up to the qint64 maximum, so
// 9223372036854775808 fails. Floats and every other kind fail.
template <> qint64 storedForm<qint64>(const OptionJson &value)
{
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<qint64>::max()))
        return qint64(value.get<std::uint64_t>());
    wrongKind("a 64-bit integer", value);
}

// Narrowed through the 64-bit reading, so -5 passes and 3000000000 fails as out of range.
template <> int storedForm<int>(const OptionJson &value)
{
    const qint64 wide = storedForm<qint64>(value);
    if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
        wrongKind("a 32-bit integer", value);
    return int(wide);
}

// JSON null becomes none and clears the id; any other value has to be a string.
template <> std::optional<QString> storedForm<std::optional<QString>>(const OptionJson &value)
{
    if (value.is_null())
        return std::nullopt;
    return storedForm<QString>(value);
}

// The value is converted before the notifier is read, so a wrong kind throws without touching the
// preference.
template <typename T, typename S>
QCoro::Task<void> updateRawOf(const PreferencesProvider<T, S> *provider, ProviderContainer &container, OptionJson value)
{
    S stored = storedForm<S>(value);
    const auto notifier = container.read(*provider);
    co_await notifier->updateRaw(std::move(stored));
}

// Resetting goes through the notifier, which puts back the default the provider was created with.
template <typename T, typename S>
QCoro::Task<void> resetOf(const PreferencesProvider<T, S> *provider, ProviderContainer &container)
{
    const auto notifier = container.read(*provider);
    co_await notifier->reset();
}

// What the document holds where it differs from the stored form.
template <typename T> OptionJson storedFromDocument(const OptionJson &value)
{
    // Psiphon regions arrive as keys but are stored by name, so a known key is rewritten to its
    // name. WARP blocks, recognised by having orNull, arrive as objects and are stored as compact
    // JSON text. Anything else, an unknown region key included, passes through unchanged for
    // storedForm to check.
    if constexpr (std::is_same_v<T, PsiphonRegion>) {
        if (value.is_string())
            if (const auto region = enumFromKey<PsiphonRegion>(QString::fromStdString(value.get<std::string>())))
                return enumName(*region).toStdString();
    } else if constexpr (requires(const T &block) { block.orNull(); }) {
        if (value.is_object())
            return value.dump(-1, ' ', false, OptionJson::error_handler_t::replace);
    }
    return value;
}

// Null means different things here. For a WARP block it resets to the default, and for every other
// preference it leaves the stored value alone; a zero unblocker port resets as well.
template <typename T, typename S>
QCoro::Task<void> importValueOf(const PreferencesProvider<T, S> *provider, ProviderContainer &container,
                                OptionJson value)
{
    constexpr bool isWarpBlock = requires(const T &block) { block.orNull(); };
    // A clean port of 0 fails the port check: the document means the default.
    const bool isZeroPort = static_cast<const void *>(provider) == &ConfigOptions::unblockerWarpPort &&
                            value.is_number_integer() && value.get<std::int64_t>() == 0;
    // The port is recognised by its address, because the template cannot tell it apart from other
    // int preferences by type.
    if ((isWarpBlock && value.is_null()) || isZeroPort) {
        co_await resetOf(provider, container);
        co_return;
    }
    // A null value that reaches this point is skipped, with no update and no reset.
    if (value.is_null())
        co_return;
    co_await updateRawOf(provider, container, storedFromDocument<T>(value));
}

// The preference key is the provider's name with as many leading characters cut off as
// "preference:" has, so "preference:mixed-port" gives "mixed-port". All four callbacks capture the
// provider by pointer.
template <typename T, typename S> ExportedOption exported(const char *exportKey, const PreferencesProvider<T, S> &provider)
{
    static const QString prefix = QStringLiteral("preference:");
    const PreferencesProvider<T, S> *p = &provider;
    ExportedOption option;
    option.exportKey = QString::fromLatin1(exportKey);
    option.preferenceKey = provider.name().mid(prefix.size());
    option.notifier = [p](ProviderContainer &container) -> std::shared_ptr<PreferencesNotifierBase> {
        return container.read(*p);
    };
    option.updateRaw = [p](ProviderContainer &container, OptionJson value) {
        return updateRawOf(p, container, std::move(value));
    };
    option.reset = [p](ProviderContainer &container) { return resetOf(p, container); };
    option.importValue = [p](ProviderContainer &container, OptionJson value) {
        return importValueOf(p, container, std::move(value));
    };
    return option;
}

} // namespace

// ---- general, routing and DNS

const PreferencesProvider<Region, QString> ConfigOptions::region = choice("region", Region::other, byName<Region>());
// Strict by key: an unknown stored key fails the reading, unlike defaultProxy below, which falls
// back to balance.
const PreferencesProvider<BalancerStrategy, QString> ConfigOptions::balancerStrategy =
    choice("balancer-strategy", BalancerStrategy::roundRobin, byKey<BalancerStrategy>());
const PreferencesProvider<DefaultProxy, QString> ConfigOptions::defaultProxy =
    choice("default-proxy", DefaultProxy::balance, byKeyElse(DefaultProxy::balance));
const PreferencesProvider<bool> ConfigOptions::useSystemTlsEngine = flag("use-system-tls-engine", true);
// Any stored text that is not one of the offered mode keys reads as tun.
const PreferencesProvider<ServiceMode, QString> ConfigOptions::serviceMode =
    choice("service-mode", ServiceMode::tun, serviceModeByKey());
const PreferencesProvider<LogLevel, QString> ConfigOptions::logLevel =
    choice("log-level", LogLevel::warn, byName<LogLevel>());
const PreferencesProvider<bool> ConfigOptions::resolveDestination = flag("resolve-destination", false);
// The ipv6ModeFromKey result is taken as it is; the default is IPv4 only.
const PreferencesProvider<IPv6Mode, QString> ConfigOptions::ipv6Mode =
    choice("ipv6-mode", IPv6Mode::ipv4Only, ipv6ModeByKey());
// Both the default and the offered list come from option_endpoints; any non-blank text passes the
// check.
const PreferencesProvider<QString> ConfigOptions::remoteDnsAddress = PreferencesNotifier<QString>::create(
    QStringLiteral("remote-dns-address"), option_endpoints::defaultRemoteDnsAddress(),
    address(option_endpoints::remoteDnsAddresses()));
const PreferencesProvider<DomainStrategy, QString> ConfigOptions::remoteDnsDomainStrategy =
    choice("remote-dns-domain-strategy", DomainStrategy::auto_, byKey<DomainStrategy>());

namespace {

PreferencesOptions<QString> directDnsOptions()
{
    PreferencesOptions<QString> options = address(option_endpoints::directDnsAddresses());
    // Read, not watched: a later change of the region leaves an already built default alone.
    options.defaultValueFunction = [](Ref &ref) -> std::optional<QString> {
        // Example: region cn gives the China direct DNS address as the default, and any other
        // region gives the general one. The static default passed at creation is the general
        // address.
        return ref.read(ConfigOptions::region)->state() == Region::cn ? option_endpoints::chinaDirectDnsAddress()
                                                                      : option_endpoints::generalDirectDnsAddress();
    };
    return options;
}

PreferencesOptions<QString> connectionTestUrlOptions()
{
    PreferencesOptions<QString> options;
    // A URL has to be non-blank and also pass isUrl.
    options.validator = [](const QString &url) { return notBlank(url) && isUrl(url); };
    const QStringList offered = option_endpoints::connectionTestUrls();
    options.possibleValues = std::vector<QString>(offered.begin(), offered.end());
    return options;
}

PreferencesOptions<QString> fragmentPacketsOptions()
{
    PreferencesOptions<QString> options;
    // tlshello or one of the ranges 1-1 to 1-5 are offered; no validator is set here.
    options.possibleValues = std::vector<QString>{QStringLiteral("tlshello"), QStringLiteral("1-1"),
                                                  QStringLiteral("1-2"),    QStringLiteral("1-3"),
                                                  QStringLiteral("1-4"),    QStringLiteral("1-5")};
    return options;
}

} // namespace

const PreferencesProvider<QString> ConfigOptions::directDnsAddress = PreferencesNotifier<QString>::create(
    QStringLiteral("direct-dns-address"), option_endpoints::generalDirectDnsAddress(), directDnsOptions());
const PreferencesProvider<DomainStrategy, QString> ConfigOptions::directDnsDomainStrategy =
    choice("direct-dns-domain-strategy", DomainStrategy::auto_, byKey<DomainStrategy>());
const PreferencesProvider<bool> ConfigOptions::enableFakeDns = flag("enable-fake-dns", false);
const PreferencesProvider<bool> ConfigOptions::independentDnsCache = flag("independent-dns-cache", true);
const PreferencesProvider<QString> ConfigOptions::connectionTestUrl = PreferencesNotifier<QString>::create(
    QStringLiteral("connection-test-url"), option_endpoints::defaultConnectionTestUrl(), connectionTestUrlOptions());
// The default of 600 seconds is ten minutes between URL tests.
const PreferencesProvider<std::chrono::seconds, qint64> ConfigOptions::urlTestInterval =
    PreferencesNotifier<std::chrono::seconds, qint64>::create(QStringLiteral("url-test-interval"),
                                                              std::chrono::seconds(600), wholeSeconds());

// ---- inbound, TUN and local proxy

const PreferencesProvider<int> ConfigOptions::mixedPort = number("mixed-port", 12334, port());
// The four inbound ports default to consecutive numbers, 12334 to 12337, each checked as a port.
const PreferencesProvider<int> ConfigOptions::tproxyPort = number("tproxy-port", 12335, port());
const PreferencesProvider<int> ConfigOptions::directPort = number("direct-port", 12337, port());
const PreferencesProvider<int> ConfigOptions::redirectPort = number("redirect-port", 12336, port());
const PreferencesProvider<bool> ConfigOptions::enableMixedPort = flag("enable-mixed-port", true);
const PreferencesProvider<bool> ConfigOptions::enableTproxyPort = flag("enable-tproxy-port", false);
const PreferencesProvider<bool> ConfigOptions::enableDirectPort = flag("enable-direct-port", false);
const PreferencesProvider<bool> ConfigOptions::enableRedirectPort = flag("enable-redirect-port", false);
const PreferencesProvider<TunImplementation, QString> ConfigOptions::tunImplementation =
    choice("tun-implementation", TunImplementation::sing15, byName<TunImplementation>());
// No validator here, unlike the port preferences.
const PreferencesProvider<int> ConfigOptions::mtu = number("mtu", 9000);
const PreferencesProvider<bool> ConfigOptions::strictRoute = flag("strict-route", true);
const PreferencesProvider<bool> ConfigOptions::enableClashApi = flag("enable-clash-api", true);
// The Clash API port is checked as a port whether or not the API is enabled.
const PreferencesProvider<int> ConfigOptions::clashApiPort = number("clash-api-port", 16756, port());
const PreferencesProvider<bool> ConfigOptions::allowConnectionFromLan = flag("allow-connection-from-lan", false);
// The only key with underscores: users' files hold it so.
const PreferencesProvider<QString> ConfigOptions::lanSharingPassword = secretText("lan_sharing_password");
const PreferencesProvider<int> ConfigOptions::lanSharingPort = number("lan-sharing-port", 12338, port());
const PreferencesProvider<bool> ConfigOptions::localProxyAuth = flag("local-proxy-auth", false);
const PreferencesProvider<bool> ConfigOptions::localProxyInVpn = flag("local-proxy-in-vpn", false);
const PreferencesProvider<bool> ConfigOptions::hideLocalProxyOnPick = flag("hide-local-proxy-on-pick", false);

// ---- TLS tricks

const PreferencesProvider<bool> ConfigOptions::enableTlsFragment = flag("enable-tls-fragment", false);
const PreferencesProvider<QString> ConfigOptions::fragmentPackets = PreferencesNotifier<QString>::create(
    QStringLiteral("fragment-packets"), QStringLiteral("tlshello"), fragmentPacketsOptions());
// The strict ranges default to 10 to 30, 2 to 8 and 1 to 1500; an empty stored text does not read
// as a range.
const PreferencesProvider<OptionalRange, QString> ConfigOptions::tlsFragmentSize =
    strictRange("tls-fragment-size", OptionalRange{10, 30});
const PreferencesProvider<OptionalRange, QString> ConfigOptions::tlsFragmentSleep =
    strictRange("tls-fragment-sleep", OptionalRange{2, 8});
const PreferencesProvider<bool> ConfigOptions::enableTlsMixedSniCase = flag("enable-tls-mixed-sni-case", false);
const PreferencesProvider<bool> ConfigOptions::enableTlsPadding = flag("enable-tls-padding", false);
const PreferencesProvider<OptionalRange, QString> ConfigOptions::tlsPaddingSize =
    strictRange("tls-padding-size", OptionalRange{1, 1500});

// ---- chain: status and the extra-security hop

const PreferencesProvider<ChainStatus, QString> ConfigOptions::chainStatus =
    choice("chain-status", ChainStatus::off, byName<ChainStatus>());
// The two hops differ in default mode: warp for extra security, psiphon for the unblocker.
const PreferencesProvider<ChainMode, QString> ConfigOptions::extraSecurityMode =
    choice("extra-security-mode", ChainMode::warp, chainMode(ChainMode::warp));
const PreferencesProvider<QString> ConfigOptions::extraSecurityWarpLicenseKey =
    secretText("extra-security-warp-license-key");
const PreferencesProvider<WarpTunnel, QString> ConfigOptions::extraSecurityWarpTunnel =
    choice("extra-security-warp-tunnel", WarpTunnel::auto_, byNameElse(WarpTunnel::auto_));
// Defaults to 0, with no validator.
const PreferencesProvider<int> ConfigOptions::extraSecurityWarpMtu = number("extra-security-warp-mtu", 0);
const PreferencesProvider<PsiphonRegion, QString> ConfigOptions::extraSecurityPsiphonRegion =
    choice("extra-security-psiphon-region", PsiphonRegion::auto_, byName<PsiphonRegion>());
const PreferencesProvider<QString> ConfigOptions::extraSecurityPsiphonConduitPairingId =
    text("extra-security-psiphon-conduit-pairing-id");
const PreferencesProvider<std::optional<QString>> ConfigOptions::extraSecurityProfileId =
    optionalId("extra-security-profile-id");

// ---- chain: the unblocker hop

const PreferencesProvider<ChainMode, QString> ConfigOptions::unblockerMode =
    choice("unblocker-mode", ChainMode::psiphon, chainMode(ChainMode::psiphon));
// Each hop keeps its own license key, and both are secret texts.
const PreferencesProvider<QString> ConfigOptions::unblockerWarpLicenseKey = secretText("unblocker-warp-license-key");
const PreferencesProvider<WarpTunnel, QString> ConfigOptions::unblockerWarpTunnel =
    choice("unblocker-warp-tunnel", WarpTunnel::auto_, byNameElse(WarpTunnel::auto_));
const PreferencesProvider<WarpEndpointSource, QString> ConfigOptions::unblockerWarpEndpoint =
    warpEndpoint("unblocker-warp-endpoint");
const PreferencesProvider<QString> ConfigOptions::unblockerWarpCleanIp = text("unblocker-warp-clean-ip");
// Defaults to 0 yet carries the port check; importValueOf treats a 0 in a document as a reset.
const PreferencesProvider<int> ConfigOptions::unblockerWarpPort = number("unblocker-warp-port", 0, port());
const PreferencesProvider<int> ConfigOptions::unblockerWarpMtu = number("unblocker-warp-mtu", 0);
const PreferencesProvider<OptionalRange, QString> ConfigOptions::unblockerWarpNoise =
    lenientRange("unblocker-warp-noise");
const PreferencesProvider<OptionalRange, QString> ConfigOptions::unblockerWarpNoiseSize =
    lenientRange("unblocker-warp-noise-size");
const PreferencesProvider<OptionalRange, QString> ConfigOptions::unblockerWarpNoiseDelay =
    lenientRange("unblocker-warp-noise-delay");
const PreferencesProvider<QString> ConfigOptions::unblockerWarpNoiseMode = text("unblocker-warp-noise-mode");
// The three WARP blocks are stored as JSON text and fall back to their default block when the text
// does not read.
const PreferencesProvider<SingboxWarpScannerOption, QString> ConfigOptions::unblockerWarpScanner =
    warpBlock<SingboxWarpScannerOption>("unblocker-warp-scanner");
const PreferencesProvider<SingboxWarpMasqueOption, QString> ConfigOptions::unblockerWarpMasque =
    warpBlock<SingboxWarpMasqueOption>("unblocker-warp-masque");
const PreferencesProvider<SingboxWarpAwgOption, QString> ConfigOptions::unblockerWarpAwg =
    warpBlock<SingboxWarpAwgOption>("unblocker-warp-awg");
const PreferencesProvider<PsiphonRegion, QString> ConfigOptions::unblockerPsiphonRegion =
    choice("unblocker-psiphon-region", PsiphonRegion::auto_, byName<PsiphonRegion>());
const PreferencesProvider<QString> ConfigOptions::unblockerPsiphonConduitPairingId =
    text("unblocker-psiphon-conduit-pairing-id");
const PreferencesProvider<std::optional<QString>> ConfigOptions::unblockerProfileId =
    optionalId("unblocker-profile-id");

// ---- proxy list and speed tests

const PreferencesProvider<int> ConfigOptions::uploadTestSize = number("upload-test-size", 1);
const PreferencesProvider<int> ConfigOptions::uploadTestLimit = number("upload-test-limit", 20);
// An unknown stored direction silently reads as upload.
const PreferencesProvider<SpeedTestDirection, QString> ConfigOptions::speedTestDirection =
    choice("speed-test-direction", SpeedTestDirection::upload, byNameElse(SpeedTestDirection::upload));

// ---- derived

namespace {

// A hop's `mode`: a WARP hop names its tunnel, any other hop its chain mode.
QString hopModeText(ChainMode mode, WarpTunnel tunnel)
{
    // Example: a warp mode sends the key of its tunnel, such as auto_, while a psiphon mode sends
    // the key of psiphon itself.
    return mode == ChainMode::warp ? enumKey(tunnel) : enumKey(mode);
}

// The log level the core falls back to by itself when the trace session ends; nothing unless a
// session runs and it began from another level.
void applyTraceSession(Ref &ref, SingboxConfigOption &options)
{
    // The session provider is watched only when the level is trace, so at other levels a change of
    // session does not rebuild the options.
    if (options.logLevel != LogLevel::trace)
        return;
    // An empty session state means no trace session is running.
    const auto session = ref.watch(traceSessionProvider);
    const std::optional<IsoDateTime> &until = session->state();
    if (!until)
        return;
    // A session that began at trace has nothing to fall back to, so no end level is set.
    const std::optional<LogLevel> before = session->levelBefore();
    if (!before || *before == LogLevel::trace)
        return;
    options.logLevelUntil = IsoDateTime{until->instant, true};
    options.logLevelAfter = *before;
}

SingboxTlsTricks tlsTricksOf(Ref &ref)
{
    // Every field is a watched preference, so changing any of them rebuilds the options.
    return SingboxTlsTricks{
        .enableFragment = ref.watch(ConfigOptions::enableTlsFragment)->state(),
        .fragmentSize = ref.watch(ConfigOptions::tlsFragmentSize)->state(),
        .fragmentSleep = ref.watch(ConfigOptions::tlsFragmentSleep)->state(),
        .mixedSniCase = ref.watch(ConfigOptions::enableTlsMixedSniCase)->state(),
        .enablePadding = ref.watch(ConfigOptions::enableTlsPadding)->state(),
        .paddingSize = ref.watch(ConfigOptions::tlsPaddingSize)->state(),
    };
}

// The extra-security hop always takes the endpoint its WARP profile assigns.
SingboxExtraSecurityOption extraSecurityOf(Ref &ref)
{
    SingboxExtraSecurityOption hop;
    hop.mode = hopModeText(ref.watch(ConfigOptions::extraSecurityMode)->state(),
                           ref.watch(ConfigOptions::extraSecurityWarpTunnel)->state());
    hop.warp.licenseKey = ref.watch(ConfigOptions::extraSecurityWarpLicenseKey)->state();
    // The clean IP, clean port, masque and awg values are fixed rather than read; the
    // extra-security WarpHopPreferences names only tunnel, license key and mtu.
    hop.warp.endpoint = WarpEndpointSource::profile;
    hop.warp.cleanIp = QString();
    hop.warp.cleanPort = 0;
    hop.warp.mtu = ref.watch(ConfigOptions::extraSecurityWarpMtu)->state();
    hop.warp.masque = std::nullopt;
    hop.warp.awg = std::nullopt;
    hop.psiphon.region = ref.watch(ConfigOptions::extraSecurityPsiphonRegion)->state();
    hop.psiphon.conduitPairingId = ref.watch(ConfigOptions::extraSecurityPsiphonConduitPairingId)->state();
    hop.profile.id = ref.watch(ConfigOptions::extraSecurityProfileId)->state();
    return hop;
}

SingboxUnblockerOption unblockerOf(Ref &ref)
{
    SingboxUnblockerOption hop;
    hop.mode = hopModeText(ref.watch(ConfigOptions::unblockerMode)->state(),
                           ref.watch(ConfigOptions::unblockerWarpTunnel)->state());
    hop.warp.licenseKey = ref.watch(ConfigOptions::unblockerWarpLicenseKey)->state();
    // The unblocker reads every WARP value from its own preferences, matching the full
    // unblockerWarp set below.
    hop.warp.endpoint = ref.watch(ConfigOptions::unblockerWarpEndpoint)->state();
    hop.warp.cleanIp = ref.watch(ConfigOptions::unblockerWarpCleanIp)->state();
    hop.warp.cleanPort = ref.watch(ConfigOptions::unblockerWarpPort)->state();
    hop.warp.mtu = ref.watch(ConfigOptions::unblockerWarpMtu)->state();
    // A block never changed from its defaults is sent as null.
    hop.warp.scanner = ref.watch(ConfigOptions::unblockerWarpScanner)->state().orNull();
    hop.warp.masque = ref.watch(ConfigOptions::unblockerWarpMasque)->state().orNull();
    hop.warp.awg = ref.watch(ConfigOptions::unblockerWarpAwg)->state().orNull();
    hop.warp.noise = ref.watch(ConfigOptions::unblockerWarpNoise)->state();
    hop.warp.noiseSize = ref.watch(ConfigOptions::unblockerWarpNoiseSize)->state();
    hop.warp.noiseDelay = ref.watch(ConfigOptions::unblockerWarpNoiseDelay)->state();
    hop.warp.noiseMode = ref.watch(ConfigOptions::unblockerWarpNoiseMode)->state();
    hop.psiphon.region = ref.watch(ConfigOptions::unblockerPsiphonRegion)->state();
    hop.psiphon.conduitPairingId = ref.watch(ConfigOptions::unblockerPsiphonConduitPairingId)->state();
    hop.profile.id = ref.watch(ConfigOptions::unblockerProfileId)->state();
    return hop;
}

OptionJson routeRuleOf(Ref &ref)
{
    config::RouteRule message;
    // rules() throws RuleFileError while the rule file is in its load-error state, and that
    // exception leaves the options build.
    for (const config::Rule &rule : ref.watch(rulesNotifierProvider)->rules())
        *message.add_rules() = rule;
    return routeRuleToProto3Json(message);
}

} // namespace

ChainStatus ConfigOptions::chainStatusSent(Ref &)
{
    // The user's chain choice does not reach the core yet.
    return ChainStatus::off;
}

// Kept alive and rebuilt whenever a preference it watches changes. Most fields copy one preference
// each. The rest are derived or fixed: the TUN, router and system-proxy flags come from the one
// service mode, keep-top is left to the override, and the chain status comes from chainStatusSent.
const Provider<SingboxConfigOption> ConfigOptions::singboxConfigOptions(
    QStringLiteral("singboxConfigOptions"), Lifetime::keepAlive, [](Ref &ref) {
        const ServiceMode mode = ref.watch(serviceMode)->state();
        SingboxConfigOption options;
        options.logLevel = ref.watch(logLevel)->state();
        // This has to follow the logLevel assignment, because applyTraceSession reads
        // options.logLevel.
        applyTraceSession(ref, options);
        // The region is sent as its enum name text, not as the enum value.
        options.region = enumName(ref.watch(region)->state());
        options.balancerStrategy = ref.watch(balancerStrategy)->state();
        options.defaultProxy = ref.watch(defaultProxy)->state();
        options.useSystemTlsEngine = ref.watch(useSystemTlsEngine)->state();
        // Fixed, with no preference behind it.
        options.executeConfigAsIs = false;
        options.resolveDestination = ref.watch(resolveDestination)->state();
        options.ipv6Mode = ref.watch(ipv6Mode)->state();
        options.remoteDnsAddress = ref.watch(remoteDnsAddress)->state();
        options.remoteDnsDomainStrategy = ref.watch(remoteDnsDomainStrategy)->state();
        options.directDnsAddress = ref.watch(directDnsAddress)->state();
        options.directDnsDomainStrategy = ref.watch(directDnsDomainStrategy)->state();
        options.mixedPort = ref.watch(mixedPort)->state();
        options.tproxyPort = ref.watch(tproxyPort)->state();
        options.directPort = ref.watch(directPort)->state();
        options.redirectPort = ref.watch(redirectPort)->state();
        options.enableMixedPort = ref.watch(enableMixedPort)->state();
        options.enableTproxyPort = ref.watch(enableTproxyPort)->state();
        options.enableDirectPort = ref.watch(enableDirectPort)->state();
        options.enableRedirectPort = ref.watch(enableRedirectPort)->state();
        options.tunImplementation = ref.watch(tunImplementation)->state();
        options.mtu = ref.watch(mtu)->state();
        options.strictRoute = ref.watch(strictRoute)->state();
        options.connectionTestUrl = ref.watch(connectionTestUrl)->state();
        options.ipinfoUrl = std::nullopt;
        // Keep-top comes from the profile's override.
        options.keepTop = -1;
        // The keep-top fields are all left empty here; only the profile's override can set them.
        options.keepTopQuick = false;
        options.keepTopCountries = {};
        options.keepTopPinned = {};
        options.keepTags = {};
        options.urlTestInterval = ref.watch(urlTestInterval)->state();
        options.enableClashApi = ref.watch(enableClashApi)->state();
        options.clashApiPort = ref.watch(clashApiPort)->state();
        // Example: router mode gives enableTun true, routerMode true and setSystemProxy false;
        // systemProxy mode gives only setSystemProxy true.
        options.enableTun = mode == ServiceMode::tun || mode == ServiceMode::router;
        options.routerMode = mode == ServiceMode::router;
        options.setSystemProxy = mode == ServiceMode::systemProxy;
        options.allowConnectionFromLan = ref.watch(allowConnectionFromLan)->state();
        options.lanSharingPassword = ref.watch(lanSharingPassword)->state();
        options.lanSharingPort = ref.watch(lanSharingPort)->state();
        options.localProxyAuth = ref.watch(localProxyAuth)->state();
        options.localProxyInVpn = ref.watch(localProxyInVpn)->state();
        options.enableFakeDns = ref.watch(enableFakeDns)->state();
        options.independentDnsCache = ref.watch(independentDnsCache)->state();
        // The rule list becomes part of the options through routeRuleOf, in proto3 JSON form.
        options.routeRule = routeRuleOf(ref);
        options.tlsTricks = tlsTricksOf(ref);
        // Always off for now, whatever chainStatus holds; the hop blocks below are still filled
        // in.
        options.chainStatus = chainStatusSent(ref);
        options.extraSecurity = extraSecurityOf(ref);
        options.unblocker = unblockerOf(ref);
        return options;
    });

// Export keys match the preference keys except where a hop or the TLS tricks group values under
// dotted sections. For example, "unblocker.warp.clean-port" stands for the key
// "unblocker-warp-port", and "lan-sharing-password" for "lan_sharing_password". Preferences with
// no entry, such as the chain status and the two hop modes, are not exported.
const std::vector<ExportedOption> ConfigOptions::preferences{
    exported("region", region),
    exported("balancer-strategy", balancerStrategy),
    exported("default-proxy", defaultProxy),
    exported("use-system-tls-engine", useSystemTlsEngine),
    exported("service-mode", serviceMode),
    exported("log-level", logLevel),
    exported("resolve-destination", resolveDestination),
    exported("ipv6-mode", ipv6Mode),
    exported("remote-dns-address", remoteDnsAddress),
    exported("remote-dns-domain-strategy", remoteDnsDomainStrategy),
    exported("direct-dns-address", directDnsAddress),
    exported("direct-dns-domain-strategy", directDnsDomainStrategy),
    exported("mixed-port", mixedPort),
    exported("tproxy-port", tproxyPort),
    exported("direct-port", directPort),
    exported("redirect-port", redirectPort),
    exported("enable-mixed-port", enableMixedPort),
    exported("enable-tproxy-port", enableTproxyPort),
    exported("enable-direct-port", enableDirectPort),
    exported("enable-redirect-port", enableRedirectPort),
    exported("tun-implementation", tunImplementation),
    exported("mtu", mtu),
    exported("strict-route", strictRoute),
    exported("connection-test-url", connectionTestUrl),
    exported("url-test-interval", urlTestInterval),
    exported("upload-test-size", uploadTestSize),
    exported("upload-test-limit", uploadTestLimit),
    exported("speed-test-direction", speedTestDirection),
    exported("clash-api-port", clashApiPort),
    exported("allow-connection-from-lan", allowConnectionFromLan),
    exported("lan-sharing-password", lanSharingPassword),
    exported("lan-sharing-port", lanSharingPort),
    exported("local-proxy-auth", localProxyAuth),
    exported("local-proxy-in-vpn", localProxyInVpn),
    exported("tls-tricks.enable-fragment", enableTlsFragment),
    exported("tls-tricks.fragment-packets", fragmentPackets),
    exported("tls-tricks.fragment-size", tlsFragmentSize),
    exported("tls-tricks.fragment-sleep", tlsFragmentSleep),
    exported("tls-tricks.mixed-sni-case", enableTlsMixedSniCase),
    exported("tls-tricks.enable-padding", enableTlsPadding),
    exported("tls-tricks.padding-size", tlsPaddingSize),
    exported("extra-security.warp.license-key", extraSecurityWarpLicenseKey),
    exported("extra-security.warp.tunnel", extraSecurityWarpTunnel),
    exported("extra-security.warp.mtu", extraSecurityWarpMtu),
    exported("extra-security.psiphon.region", extraSecurityPsiphonRegion),
    exported("extra-security.psiphon.conduit-pairing-id", extraSecurityPsiphonConduitPairingId),
    exported("extra-security.profile.id", extraSecurityProfileId),
    exported("unblocker.warp.license-key", unblockerWarpLicenseKey),
    exported("unblocker.warp.tunnel", unblockerWarpTunnel),
    exported("unblocker.warp.endpoint", unblockerWarpEndpoint),
    exported("unblocker.warp.clean-ip", unblockerWarpCleanIp),
    exported("unblocker.warp.clean-port", unblockerWarpPort),
    exported("unblocker.warp.noise", unblockerWarpNoise),
    exported("unblocker.warp.noise-size", unblockerWarpNoiseSize),
    exported("unblocker.warp.noise-mode", unblockerWarpNoiseMode),
    exported("unblocker.warp.noise-delay", unblockerWarpNoiseDelay),
    exported("unblocker.warp.mtu", unblockerWarpMtu),
    exported("unblocker.warp.scanner", unblockerWarpScanner),
    exported("unblocker.warp.masque", unblockerWarpMasque),
    exported("unblocker.warp.awg", unblockerWarpAwg),
    exported("unblocker.psiphon.region", unblockerPsiphonRegion),
    exported("unblocker.psiphon.conduit-pairing-id", unblockerPsiphonConduitPairingId),
    exported("unblocker.profile.id", unblockerProfileId),
};

// The export keys of the three secret text preferences.
const QStringList ConfigOptions::privatePreferencesKeys{
    QStringLiteral("extra-security.warp.license-key"),
    QStringLiteral("unblocker.warp.license-key"),
    QStringLiteral("lan-sharing-password"),
};

// Points at every unblocker WARP preference above, so code that handles a WARP hop can reach them
// through one struct.
const WarpHopPreferences ConfigOptions::unblockerWarp{
    .extraSecurity = false,
    .tunnel = &unblockerWarpTunnel,
    .licenseKey = &unblockerWarpLicenseKey,
    .mtu = &unblockerWarpMtu,
    .endpoint = &unblockerWarpEndpoint,
    .cleanIp = &unblockerWarpCleanIp,
    .cleanPort = &unblockerWarpPort,
    .masque = &unblockerWarpMasque,
    .awg = &unblockerWarpAwg,
    .scanner = &unblockerWarpScanner,
    .noise = &unblockerWarpNoise,
    .noiseMode = &unblockerWarpNoiseMode,
    .noiseSize = &unblockerWarpNoiseSize,
    .noiseDelay = &unblockerWarpNoiseDelay,
};

// Only tunnel, license key and mtu are named; the other members keep whatever WarpHopPreferences
// gives them by default.
const WarpHopPreferences ConfigOptions::extraSecurityWarp{
    .extraSecurity = true,
    .tunnel = &extraSecurityWarpTunnel,
    .licenseKey = &extraSecurityWarpLicenseKey,
    .mtu = &extraSecurityWarpMtu,
};

// Always false, and auto-disposed.
const Provider<bool> ConfigOptions::hasExperimentalFeatures(QStringLiteral("hasExperimentalFeatures"),
                                                            Lifetime::autoDispose, [](Ref &) { return false; });

// What the HTTP client of the core layer follows: the mixed port, and the password only while
// local-proxy authentication is on.
const Provider<HttpProxySettings> httpProxySettingsProvider(
    QStringLiteral("httpProxySettingsProvider"), Lifetime::keepAlive, [](Ref &ref) {
        // Example: with authentication off the secret keeps its default and the password is not
        // watched, so changing the password then does not rebuild these settings.
        HttpProxySettings settings;
        settings.port = ref.watch(ConfigOptions::mixedPort)->state();
        if (ref.watch(ConfigOptions::localProxyAuth)->state())
            settings.secret = ref.watch(ConfigOptions::lanSharingPassword)->state();
        return settings;
    });

} // namespace wendrake
