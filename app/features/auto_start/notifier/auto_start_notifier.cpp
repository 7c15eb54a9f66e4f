/*
 * Keeps the start-at-login switch in step with a platform AutoStartFacility. build configures the
 * facility once, rewrites an entry left in the older argument-less form, reads the current state
 * and starts the reread timer. After that, enable, disable and the timer-driven updateStatus
 * change the cached state, and setState emits stateChanged only on a real change. The provider
 * creates the notifier after app info is ready, taking the executable path and reread interval
 * from two providers that tests can override.
 */
#include "features/auto_start/notifier/auto_start_notifier.h"

#include "core/logger/logger.h"

#include <QCoreApplication>

#include <stdexcept>

namespace wendrake {

namespace {

Logger &autoStartLog()
{
    return infraLogger(QStringLiteral("AutoStartNotifier"));
}

QString onOff(bool on)
{
    return on ? QStringLiteral("Enabled") : QStringLiteral("Disabled");
}

} // namespace

AutoStartNotifier::AutoStartNotifier(std::unique_ptr<AutoStartFacility> facility, std::chrono::milliseconds rereadInterval)
    : m_facility(std::move(facility))
{
    m_reread.setInterval(rereadInterval);
    // Each timeout reads the entry again, so a change made outside the program shows within one
    // interval.
    connect(&m_reread, &QTimer::timeout, this, [this] { updateStatus(); });
}

bool AutoStartNotifier::isStorePackage(const QString &executablePath)
{
    return executablePath.contains(QLatin1String("WindowsApps")) && executablePath.contains(QLatin1String(packageName));
}

bool AutoStartNotifier::build(const AppInfoEntity &info, const QString &executablePath)
{
    // A store-package path skips the older-form check and is written unquoted; any other path is
    // quoted.
    const bool windowsApps = executablePath.contains(QLatin1String("WindowsApps"));
    // An older version wrote the bare path without arguments.
    bool older = false;
    if (!windowsApps) {
        // The facility is set to the older form (unquoted, no arguments) only to ask whether that
        // exact entry is on.
        m_facility->setup(AutoStartEntry{info.name, executablePath, false, QString::fromLatin1(packageName), {}});
        const auto on = m_facility->isEnabled();
        // A failed read counts as not older, so nothing is rewritten.
        older = on && *on;
    }
    // This final setup is what enable, disable and every later read use, so it has to come after
    // the older-form check.
    m_facility->setup(AutoStartEntry{info.name, executablePath, !windowsApps, QString::fromLatin1(packageName),
                                     {QStringLiteral("--autostart")}});
    if (older) {
        autoStartLog().info(QStringLiteral("rewriting the auto start entry of an older version"));
        // Writing the new form under the same name replaces the old value. A failure is only
        // logged, and the read below decides the state.
        const auto written = m_facility->enable();
        if (!written)
            autoStartLog().warning(QStringLiteral("rewriting the auto start entry failed"), written.error());
    }
    const auto on = m_facility->isEnabled();
    if (!on)
        autoStartLog().warning(QStringLiteral("reading start at login failed"), on.error());
    // A failed read leaves the state off.
    m_state = on && *on;
    autoStartLog().info(QStringLiteral("auto start is [%1]").arg(onOff(m_state)));
    // The timer starts only here, so no reread happens before the facility has its final setup.
    m_reread.start();
    return m_state;
}

void AutoStartNotifier::setState(bool on)
{
    if (on == m_state)
        return;
    m_state = on;
    emit stateChanged();
}

QCoro::Task<void> AutoStartNotifier::enable()
{
    autoStartLog().debug(QStringLiteral("enabling auto start"));
    const auto written = m_facility->enable();
    // The error text is thrown out of the task and setState is skipped, so the cached state stays
    // as it was.
    if (!written)
        throw std::runtime_error(written.error().toStdString());
    setState(true);
    co_return;
}

QCoro::Task<void> AutoStartNotifier::disable()
{
    autoStartLog().debug(QStringLiteral("disabling auto start"));
    const auto removed = m_facility->disable();
    if (!removed)
        throw std::runtime_error(removed.error().toStdString());
    setState(false);
    co_return;
}

QCoro::Task<bool> AutoStartNotifier::updateStatus()
{
    autoStartLog().debug(QStringLiteral("update auto start status"));
    const auto on = m_facility->isEnabled();
    if (!on) {
        autoStartLog().warning(QStringLiteral("reading start at login failed"), on.error());
        // A failed read returns the cached state, not off.
        co_return m_state;
    }
    setState(*on);
    co_return *on;
}

namespace {

QCoro::Task<ProviderResult<AutoStartHandle>> buildAutoStart(Ref ref)
{
    const QString executable = ref.watch(autoStartExecutableProvider);
    const std::chrono::milliseconds interval = ref.watch(autoStartRereadIntervalProvider);
    QPointer<ProviderContainer> container(&ref.container());
    // An app-info error becomes this provider's error, and then no notifier is made.
    const ProviderResult<AppInfoEntity> info = co_await container->future(appInfoProvider);
    if (!info)
        co_return std::unexpected(info.error());
    auto notifier = makeNotifier<AutoStartNotifier>(platformAutoStartFacility(), interval);
    notifier->build(*info, executable);
    co_return AutoStartHandle{notifier};
}

} // namespace

const AsyncProvider<AutoStartHandle> autoStartNotifierProvider(QStringLiteral("autoStartNotifierProvider"),
                                                               Lifetime::keepAlive, buildAutoStart);

const Provider<std::chrono::milliseconds> autoStartRereadIntervalProvider(
    QStringLiteral("autoStartRereadIntervalProvider"), Lifetime::keepAlive,
    [](Ref &) -> std::chrono::milliseconds { return std::chrono::seconds(900); });

const Provider<QString> autoStartExecutableProvider(QStringLiteral("autoStartExecutableProvider"), Lifetime::keepAlive,
                                                    [](Ref &) { return QCoreApplication::applicationFilePath(); });

} // namespace wendrake
