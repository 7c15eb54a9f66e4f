/*
 * Runs the introduction's automatic region and language choice and keeps the hand-made choices it
 * must respect. Per-container providers hold the detection's source and one shared IntroSelection.
 * The offline detector answers first, and the IP lookup answers only when it throws. After each
 * await the code checks the guarded container and the selection's own-choice flags, then applies
 * region and, unless picked by hand, language.
 */
#include "intro_selection.h"

#include "core/crash/uncaught_error_hooks.h"
#include "core/localization/locale_preferences.h"
#include "core/logger/logger.h"
#include "core/model/enum_traits.h"
#include "features/settings/data/config_options.h"
#include "region_lookup.h"

#include <exception>

namespace wendrake {

// Kept alive so every read in one container yields the same source; tests override it.
const Provider<RegionSource> regionSourceProvider(QStringLiteral("regionSourceProvider"), Lifetime::keepAlive,
                                                  [](Ref &) { return systemRegionSource(); });

// Kept alive so the flags survive leaving and reopening the intro pages.
const Provider<std::shared_ptr<IntroSelection>>
    introSelectionProvider(QStringLiteral("introSelectionProvider"), Lifetime::keepAlive,
                           [](Ref &) { return std::make_shared<IntroSelection>(); });

namespace intro {

namespace {

Logger &introLog()
{
    return appLogger(QStringLiteral("IntroPage"));
}

QString describe(const RegionLocale &choice)
{
    return QStringLiteral("Region: %1 Locale: AppLocale.%2").arg(enumText(choice.region), name(choice.locale));
}

// The country by time zone and locale; none when that source failed (logged).
std::optional<QString> detectOffline(const RegionSource &source)
{
    // A throwing source is caught here, so the IP lookup below takes over.
    try {
        return RegionDetector::detect(source);
    } catch (const std::exception &e) {
        introLog().warning(QStringLiteral("Could not get the local country code based on timezone"),
                      QString::fromUtf8(e.what()));
    } catch (...) {
        introLog().warning(QStringLiteral("Could not get the local country code based on timezone"),
                      QStringLiteral("unknown error"));
    }
    return std::nullopt;
}

QCoro::Task<std::optional<RegionLocale>> detect(QPointer<ProviderContainer> container)
{
    const RegionSource source = container->read(regionSourceProvider);
    // The offline detector answers "US" rather than nothing, so the lookup runs only when reading
    // the source failed.
    if (const auto code = detectOffline(source)) {
        const RegionLocale choice = regionLocaleOf(*code);
        introLog().debug(QStringLiteral("Timezone ") + describe(choice));
        co_return choice;
    }
    const RegionLookupSettings settings = container->read(regionLookupSettingsProvider);
    const auto looked = co_await lookUpCountryCode(settings);
    // The lookup reports a status only for an HTTP answer other than 200; otherwise its detail
    // text is logged.
    if (!looked) {
        if (looked.error().status)
            introLog().warning(QStringLiteral("Request failed with status: %1").arg(*looked.error().status));
        else
            introLog().warning(QStringLiteral("Could not get the local country code from ip"), looked.error().detail);
        co_return std::nullopt;
    }
    // A successful lookup without a country code yields an empty code, which maps to (other, en).
    const RegionLocale choice = regionLocaleOf(*looked);
    introLog().debug(describe(choice));
    co_return choice;
}

} // namespace

QCoro::Task<void> setRegion(QPointer<ProviderContainer> container, Region region)
{
    if (!container)
        co_return;
    const auto regionPreference = container->read(ConfigOptions::region);
    co_await regionPreference->update(region);
    // The container may be gone after the region write; the DNS reset is then skipped.
    if (!container)
        co_return;
    const auto dns = container->read(ConfigOptions::directDnsAddress);
    co_await dns->reset();
}

QCoro::Task<void> autoSelectRegion(QPointer<ProviderContainer> container)
{
    if (!container)
        co_return;
    const std::shared_ptr<IntroSelection> selection = container->read(introSelectionProvider);
    // Set before the first await and cleared after the try, so tests see it for the whole run,
    // including after failures.
    selection->autoSelectionRunning = true;
    try {
        const std::optional<RegionLocale> choice = co_await detect(container);
        // A pick made while the detection ran wins over its result.
        if (choice && container && !selection->ownRegion) {
            co_await setRegion(container, choice->region);
            // Region is applied first; the language is skipped if the user picked one during
            // either await.
            if (container && !selection->ownLanguage) {
                const auto locales = container->read(localePreferencesProvider);
                const auto changed = co_await locales->changeLocale(choice->locale);
                // A failed locale change is only logged; the region already stored stays.
                if (!changed)
                    introLog().warning(QStringLiteral("could not store the detected locale"), changed.error());
            }
        }
    } catch (const std::exception &e) {
        introLog().warning(QStringLiteral("auto region selection failed"), QString::fromUtf8(e.what()));
    }
    selection->autoSelectionRunning = false;
    emit selection->autoSelectionFinished();
}

namespace {
QCoro::Task<void> runAutoSelection(QPointer<ProviderContainer> container)
{
    co_await autoSelectRegion(container);
    introLog().debug(QStringLiteral("Auto Region selection finished!"));
}
} // namespace

void startAutoSelectionOnce(QPointer<ProviderContainer> container)
{
    if (!container)
        return;
    const auto selection = container->read(introSelectionProvider);
    // The flag lives in the kept-alive selection, so a recreated page model does not start a
    // second detection.
    if (selection->autoSelectionStarted)
        return;
    launchDetached(runAutoSelection(container));
    selection->autoSelectionStarted = true;
}

} // namespace intro

} // namespace wendrake
