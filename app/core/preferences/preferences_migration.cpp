/*
 * Upgrades the stored preferences one numbered version at a time. PreferencesMigration holds five
 * step objects that share the store. A run reads the integer under versionKey, treating an absent
 * key as 0, and copies the store file aside. It then runs step i to go from version i to i+1 and
 * writes i+1 after each step, so an interrupted run resumes at the first unfinished step. Steps
 * read keys through text and integer, which report a key of the wrong kind as an error; runStep
 * removes that key and runs the step again. Any other failure stops the run and comes back as a
 * PreferencesMigrationFailure, which describe turns into text.
 */
#include "core/preferences/preferences_migration.h"

#include "core/directories/private_files.h"
#include "core/logger/logger.h"
#include "core/utils/proxy_secret.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace wendrake {

namespace {

Logger &migrationLog()
{
    return infraLogger(QStringLiteral("PreferencesMigration"));
}

// "an integer", "a text".
QString withArticle(const QString &kind)
{
    return (kind.startsWith(u'i') ? QStringLiteral("an ") : QStringLiteral("a ")) + kind;
}

template <typename... F> struct Overloaded : F... {
    using F::operator()...;
};

// Turns a step error into one line, e.g. "[service-mode] holds an integer, not a text" when the
// found kind is named integer.
QString stepErrorText(const PreferencesStepError &error)
{
    return std::visit(Overloaded{[](const PreferenceOfWrongKind &e) {
                                     return QStringLiteral("[%1] holds %2, not %3").arg(e.key, e.found, e.expected);
                                 },
                                 [](const PreferencesWriteFailed &e) { return e.message; }},
                      error);
}

// The copy holds passwords, so it is its owner's only, like the store.
std::expected<void, QString> copyStoreFile(const QString &from, const QString &to)
{
    // Reads the whole store file into memory. A failed open reports the path together with Qt's
    // error string.
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return std::unexpected(QStringLiteral("cannot read [%1]: %2").arg(from, source.errorString()));
    return writeOwnerOnlyFile(to, source.readAll());
}

// An absent key is not an error but none, so steps skip keys that were never set. A key holding
// another kind yields PreferenceOfWrongKind, which runStep answers by removing that key.
template <typename V>
std::expected<std::optional<V>, PreferencesStepError> storedAs(const PreferencesStore &store, const QString &key,
                                                               const char *expected)
{
    const auto stored = store.get(key);
    if (!stored)
        return std::nullopt;
    if (const auto *value = std::get_if<V>(&*stored))
        return *value;
    return std::unexpected(
        PreferenceOfWrongKind{key, QString::fromLatin1(expected), withArticle(preferenceKindName(*stored))});
}

// These are store keys, so their texts must match what the rest of the program reads and writes.
const QString kServiceMode = QStringLiteral("service-mode");
const QString kIpv6Mode = QStringLiteral("ipv6-mode");
const QString kLocalDnsPort = QStringLiteral("localDns-port");
const QString kDirectPort = QStringLiteral("direct-port");
const QString kPerAppProxyMode = QStringLiteral("per_app_proxy_mode");
const QString kPerAppProxyEnabled = QStringLiteral("per_app_proxy_enabled");
const QString kWarpEndpoint = QStringLiteral("unblocker-warp-endpoint");
const QString kWarpCleanIp = QStringLiteral("unblocker-warp-clean-ip");
const QString kLanSharingPassword = QStringLiteral("lan_sharing_password");

// Keeps a current mode and turns tun into vpn. Every other value, the empty text included, becomes
// system-proxy.
QString serviceModeFrom(const QString &old)
{
    static const QStringList current = {QStringLiteral("proxy"), QStringLiteral("system-proxy"), QStringLiteral("vpn"),
                                        QStringLiteral("router")};
    if (current.contains(old))
        return old;
    if (old == QLatin1String("tun"))
        return QStringLiteral("vpn");
    return QStringLiteral("system-proxy");
}

// Keeps ipv4_only, prefer_ipv4 and prefer_ipv6. enable becomes prefer_ipv4; prefer, only and
// ipv6_only become prefer_ipv6; anything else becomes ipv4_only.
QString ipv6ModeFrom(const QString &old)
{
    static const QStringList current = {QStringLiteral("ipv4_only"), QStringLiteral("prefer_ipv4"),
                                        QStringLiteral("prefer_ipv6")};
    static const QStringList preferIpv6 = {QStringLiteral("prefer"), QStringLiteral("only"),
                                           QStringLiteral("ipv6_only")};
    if (current.contains(old))
        return old;
    if (old == QLatin1String("enable"))
        return QStringLiteral("prefer_ipv4");
    if (preferIpv6.contains(old))
        return QStringLiteral("prefer_ipv6");
    return QStringLiteral("ipv4_only");
}

// The empty text is the automatic strategy.
QString domainStrategyFrom(const QString &old)
{
    static const QStringList current = {QStringLiteral("ipv4_only"), QStringLiteral("prefer_ipv4"),
                                        QStringLiteral("prefer_ipv6"), QStringLiteral("ipv6_only")};
    if (current.contains(old))
        return old;
    // The camel-case names map to their snake-case forms, so preferIpv6 becomes prefer_ipv6.
    // Unknown text becomes the empty, automatic strategy.
    if (old == QLatin1String("preferIpv6"))
        return QStringLiteral("prefer_ipv6");
    if (old == QLatin1String("preferIpv4"))
        return QStringLiteral("prefer_ipv4");
    if (old == QLatin1String("ipv4Only"))
        return QStringLiteral("ipv4_only");
    if (old == QLatin1String("ipv6Only"))
        return QStringLiteral("ipv6_only");
    return QString();
}

} // namespace

// A failed step 3 reads as "step to v[3] failed: " followed by the step's reason.
QString describe(const PreferencesMigrationFailure &failure)
{
    return std::visit(
        Overloaded{[](const PreferencesVersionUnreadable &f) {
                       return QStringLiteral("the stored preferences version is %1, not a version").arg(f.found);
                   },
                   [](const PreferencesBackupFailed &f) {
                       return QStringLiteral("the preferences could not be copied before migrating: ") + f.message;
                   },
                   [](const PreferencesStepFailed &f) {
                       return QStringLiteral("step to v[%1] failed: %2").arg(f.step).arg(f.message);
                   }},
        failure);
}

// Places the copy beside the store and inserts the version before the suffix: prefs.json at
// version 2 gives prefs.v2.json. completeBaseName keeps inner dots, so prefs.old.json gives
// prefs.old.v2.json.
QString preferencesMigrationBackupPath(const QString &storePath, qint64 version)
{
    const QFileInfo info(storePath);
    return info.dir().filePath(
        QStringLiteral("%1.v%2.%3").arg(info.completeBaseName()).arg(version).arg(info.suffix()));
}

// ---- the step helpers

std::expected<std::optional<QString>, PreferencesStepError> PreferencesMigrationStep::text(const QString &key) const
{
    return storedAs<QString>(m_store, key, "a text");
}

std::expected<std::optional<qint64>, PreferencesStepError> PreferencesMigrationStep::integer(const QString &key) const
{
    return storedAs<qint64>(m_store, key, "an integer");
}

// A store failure becomes PreferencesWriteFailed, which runStep reports without retrying.
QCoro::Task<PreferencesStepResult> PreferencesMigrationStep::write(QString key, PreferenceValue value) const
{
    const auto written = co_await m_store.set(key, std::move(value));
    if (!written)
        co_return std::unexpected(PreferencesWriteFailed{written.error()});
    co_return PreferencesStepResult();
}

QCoro::Task<PreferencesStepResult> PreferencesMigrationStep::remove(QString key) const
{
    const auto removed = co_await m_store.remove(key);
    if (!removed)
        co_return std::unexpected(PreferencesWriteFailed{removed.error()});
    co_return PreferencesStepResult();
}

// Ends the step with the error of a failed result.
#define WENDRAKE_STEP_TRY(result)                                                                                      \
    do {                                                                                                               \
        if (auto stepResult_ = (result); !stepResult_)                                                                 \
            co_return std::unexpected(std::move(stepResult_.error()));                                                 \
    } while (false)

// ---- the steps

namespace {
Logger &stepLog(int version)
{
    return infraLogger(QStringLiteral("PreferencesVersion%1Migration").arg(version));
}
} // namespace

// Rewrites the two mode keys in place, moves the two domain-strategy keys and the local DNS port
// to their new names, then removes four keys. Any failed read or write ends the step, and the
// version is written only after success, so the next run repeats the whole step. This works
// because each rewrite maps its own output to itself and each move skips an old key that is
// already gone.
QCoro::Task<PreferencesStepResult> PreferencesVersion1Migration::migrate()
{
    Logger &log = stepLog(1);

    const auto serviceMode = text(kServiceMode);
    WENDRAKE_STEP_TRY(serviceMode);
    if (*serviceMode) {
        const QString mode = serviceModeFrom(**serviceMode);
        log.debug(QStringLiteral("changing service-mode from [%1] to [%2]").arg(**serviceMode, mode));
        WENDRAKE_STEP_TRY(co_await write(kServiceMode, mode));
    }

    const auto ipv6Mode = text(kIpv6Mode);
    WENDRAKE_STEP_TRY(ipv6Mode);
    if (*ipv6Mode) {
        const QString mode = ipv6ModeFrom(**ipv6Mode);
        log.debug(QStringLiteral("changing ipv6-mode from [%1] to [%2]").arg(**ipv6Mode, mode));
        WENDRAKE_STEP_TRY(co_await write(kIpv6Mode, mode));
    }

    WENDRAKE_STEP_TRY(co_await moveDomainStrategy(QStringLiteral("remote-domain-dns-strategy"),
                                                  QStringLiteral("remote-dns-domain-strategy")));
    WENDRAKE_STEP_TRY(co_await moveDomainStrategy(QStringLiteral("direct-domain-dns-strategy"),
                                                  QStringLiteral("direct-dns-domain-strategy")));

    const auto port = integer(kLocalDnsPort);
    WENDRAKE_STEP_TRY(port);
    if (*port) {
        log.debug(QStringLiteral("changing [localDns-port] to [direct-port]"));
        // The port is copied before the old key is removed, so a failed removal leaves both keys
        // and a rerun copies the port again.
        WENDRAKE_STEP_TRY(co_await write(kDirectPort, **port));
        WENDRAKE_STEP_TRY(co_await remove(kLocalDnsPort));
    }

    for (const char *dropped : {"execute-config-as-is", "enable-tun", "set-system-proxy", "cron_profiles_update"})
        WENDRAKE_STEP_TRY(co_await remove(QString::fromLatin1(dropped)));
    co_return PreferencesStepResult();
}

// The new key is written before the old one goes, so a failing store loses nothing.
QCoro::Task<PreferencesStepResult> PreferencesVersion1Migration::moveDomainStrategy(QString oldKey,
                                                                                    QString newKey) const
{
    const auto old = text(oldKey);
    WENDRAKE_STEP_TRY(old);
    // An absent old key leaves nothing to move, as on a rerun after the old key was already
    // removed.
    if (!*old)
        co_return PreferencesStepResult();
    const QString strategy = domainStrategyFrom(**old);
    stepLog(1).debug(QStringLiteral("changing [%1] = [%2] to [%3] = [%4]").arg(oldKey, **old, newKey, strategy));
    WENDRAKE_STEP_TRY(co_await write(newKey, strategy));
    WENDRAKE_STEP_TRY(co_await remove(oldKey));
    co_return PreferencesStepResult();
}

// Turns the old off mode into a separate flag. off removes the mode key, which then reads its
// default. Any other mode stays and per_app_proxy_enabled is set to true. When the mode is absent,
// the flag is left unset.
QCoro::Task<PreferencesStepResult> PreferencesVersion2Migration::migrate()
{
    const auto mode = text(kPerAppProxyMode);
    WENDRAKE_STEP_TRY(mode);
    if (!*mode)
        co_return PreferencesStepResult();
    if (**mode == QLatin1String("off")) {
        stepLog(2).debug(QStringLiteral("removing [per_app_proxy_mode] = [off]"));
        WENDRAKE_STEP_TRY(co_await remove(kPerAppProxyMode));
    } else {
        stepLog(2).debug(QStringLiteral("setting [per_app_proxy_enabled] for [per_app_proxy_mode] = [%1]").arg(**mode));
        WENDRAKE_STEP_TRY(co_await write(kPerAppProxyEnabled, true));
    }
    co_return PreferencesStepResult();
}

QCoro::Task<PreferencesStepResult> PreferencesVersion3Migration::migrate()
{
    // A store that already holds an endpoint is left untouched, which also makes a rerun of this
    // step do nothing.
    if (m_store.contains(kWarpEndpoint))
        co_return PreferencesStepResult();
    const auto stored = text(kWarpCleanIp);
    WENDRAKE_STEP_TRY(stored);
    // An absent, empty or blank clean IP leaves no endpoint to set.
    const QString cleanIp = stored->value_or(QString()).trimmed();
    if (cleanIp.isEmpty())
        co_return PreferencesStepResult();
    static const QStringList scans = {QStringLiteral("auto"), QStringLiteral("auto4"), QStringLiteral("auto6"),
                                      QStringLiteral("default"), QStringLiteral("random")};
    // The comparison happens after trimming and lower-casing, so " Auto " counts as a scan. A scan
    // value replaces the old key, while a custom address keeps the clean IP key and only marks the
    // endpoint custom.
    if (scans.contains(cleanIp.toLower())) {
        stepLog(3).debug(QStringLiteral("unblocker WARP clean ip [%1] was a scan").arg(cleanIp));
        WENDRAKE_STEP_TRY(co_await write(kWarpEndpoint, QStringLiteral("scan")));
        WENDRAKE_STEP_TRY(co_await remove(kWarpCleanIp));
    } else {
        stepLog(3).debug(QStringLiteral("unblocker WARP clean ip [%1] is its custom endpoint").arg(cleanIp));
        WENDRAKE_STEP_TRY(co_await write(kWarpEndpoint, QStringLiteral("custom")));
    }
    co_return PreferencesStepResult();
}

QCoro::Task<PreferencesStepResult> PreferencesVersion4Migration::migrate()
{
    const auto password = text(kLanSharingPassword);
    WENDRAKE_STEP_TRY(password);
    // An existing non-empty password is kept. Only an absent or empty one is replaced by a
    // generated secret.
    if (!password->value_or(QString()).isEmpty())
        co_return PreferencesStepResult();
    stepLog(4).debug(QStringLiteral("making the proxy secret"));
    QString secret;
    // An exception from generating the secret becomes a write failure, so runStep stops instead of
    // retrying.
    try {
        secret = generateProxySecret();
    } catch (const std::exception &e) {
        co_return std::unexpected(PreferencesWriteFailed{QString::fromUtf8(e.what())});
    }
    WENDRAKE_STEP_TRY(co_await write(kLanSharingPassword, secret));
    co_return PreferencesStepResult();
}

QCoro::Task<PreferencesStepResult> PreferencesVersion5Migration::migrate()
{
    WENDRAKE_STEP_TRY(co_await remove(QStringLiteral("use-xray-core-when-possible")));
    co_return PreferencesStepResult();
}

#undef WENDRAKE_STEP_TRY

// ---- the run

namespace {

using MigrationResult = std::expected<void, PreferencesMigrationFailure>;
using Steps = std::vector<std::shared_ptr<PreferencesMigrationStep>>;

// Runs one step; a key of the wrong kind is dropped and the step runs again.
QCoro::Task<std::expected<void, QString>> runStep(PreferencesStore store,
                                                  std::shared_ptr<PreferencesMigrationStep> step, int from)
{
    // Loops because one step may meet several keys of the wrong kind, one per try.
    for (;;) {
        auto result = co_await step->migrate();
        if (result)
            co_return std::expected<void, QString>();
        const auto *wrongKind = std::get_if<PreferenceOfWrongKind>(&result.error());
        const QString reason = stepErrorText(result.error());
        // Each retry has one key fewer; a key that is gone already would loop.
        if (!wrongKind || !store.contains(wrongKind->key)) {
            migrationLog().error(QStringLiteral("step [%1](v%2) failed: %3").arg(from).arg(from + 1).arg(reason));
            co_return std::unexpected(reason);
        }
        migrationLog().error(QStringLiteral("step [%1](v%2) failed: %3; removing [%4]")
                                 .arg(from)
                                 .arg(from + 1)
                                 .arg(reason, wrongKind->key));
        const QString key = wrongKind->key;
        // Dropping the key loses its value from the store. The copy made before the steps, when a
        // store file existed, still holds it.
        const auto removed = co_await store.remove(key);
        if (!removed)
            co_return std::unexpected(removed.error());
    }
}

// The version key must be a non-negative integer. Any other kind, or a negative number, stops the
// run before anything changes.
QCoro::Task<MigrationResult> runMigration(PreferencesStore store, Steps steps)
{
    const int latest = PreferencesMigration::latestVersion;
    const QString versionKey = QString::fromLatin1(PreferencesMigration::versionKey);
    qint64 version = 0;
    if (const auto stored = store.get(versionKey)) {
        const auto *number = std::get_if<qint64>(&*stored);
        if (!number || *number < 0) {
            const QString found = number ? QString::number(*number) : preferenceKindName(*stored);
            migrationLog().error(
                QStringLiteral("unreadable [%1] (%2), leaving the preferences as they are").arg(versionKey, found));
            co_return std::unexpected(PreferencesVersionUnreadable{found});
        }
        version = *number;
    }
    // At the latest version there is nothing to do. A stored version above latestVersion makes no
    // copy and runs no step, so the run succeeds and leaves the version as it is.
    if (version == latest) {
        migrationLog().debug(QStringLiteral("already using the latest version (v%1)").arg(latest));
        co_return MigrationResult();
    }

    QElapsedTimer stopwatch;
    stopwatch.start();
    migrationLog().debug(QStringLiteral("migrating from v[%1] to v[%2]").arg(version).arg(latest));

    // The copy is made once, before the first step, and only when the store file exists. A failed
    // copy stops the run with nothing migrated.
    if (version < latest && QFileInfo::exists(store.path())) {
        const QString backup = preferencesMigrationBackupPath(store.path(), version);
        if (const auto copied = copyStoreFile(store.path(), backup); !copied) {
            migrationLog().error(QStringLiteral("cannot keep a copy of the preferences, not migrating"),
                                 copied.error());
            co_return std::unexpected(PreferencesBackupFailed{copied.error()});
        }
        migrationLog().debug(QStringLiteral("kept the preferences of v[%1] as [%2]").arg(version).arg(backup));
    }

    // steps[i] moves version i to i+1, so the constructor's order is the version order. From
    // version 2, the run starts at steps[2], which is the version 3 step.
    for (qint64 i = version; i < latest; ++i) {
        const int from = int(i);
        migrationLog().debug(QStringLiteral("step [%1](v%2)").arg(from).arg(from + 1));
        const auto stepped = co_await runStep(store, steps[std::size_t(from)], from);
        if (!stepped)
            co_return std::unexpected(PreferencesStepFailed{from + 1, stepped.error()});
        // The version is written after each step, not once at the end, so a later failure keeps
        // the finished steps counted and the next run starts after them.
        const PreferenceValue next = qint64(from + 1);
        const auto written = co_await store.set(versionKey, next);
        if (!written) {
            migrationLog().error(
                QStringLiteral("step [%1](v%2) failed: %3").arg(from).arg(from + 1).arg(written.error()));
            co_return std::unexpected(PreferencesStepFailed{from + 1, written.error()});
        }
    }
    migrationLog().debug(QStringLiteral("migration took [%1]ms").arg(stopwatch.elapsed()));
    co_return MigrationResult();
}

} // namespace

// The steps are listed in version order and all share the store handle. runMigration indexes them
// by the version they start from.
PreferencesMigration::PreferencesMigration(PreferencesStore store)
    : m_store(store), m_steps{std::make_shared<PreferencesVersion1Migration>(store),
                              std::make_shared<PreferencesVersion2Migration>(store),
                              std::make_shared<PreferencesVersion3Migration>(store),
                              std::make_shared<PreferencesVersion4Migration>(store),
                              std::make_shared<PreferencesVersion5Migration>(store)}
{
}

// Each call reads the stored version afresh, so calling it again after a failure resumes at the
// step that failed.
QCoro::Task<std::expected<void, PreferencesMigrationFailure>> PreferencesMigration::migrate() const
{
    return runMigration(m_store, m_steps);
}

} // namespace wendrake
