/*
 * Exposes the home app bar's state to QML from a provider container. Setting a container
 * subscribes to the profile-count and app-info providers, and each update from them emits
 * `changed`, so QML reads `showAddButton` and `versionText` again. The invokables do nothing while
 * no container is set.
 */
#include "home_page_model.h"

#include "core/app_info/app_info.h"
#include "core/crash/uncaught_error_hooks.h"
#include "core/dialog/bottom_sheets_notifier.h"
#include "core/router/named_navigation.h"
#include "features/profile/notifier/active_profile_notifier.h"

#include <cmath>

namespace wendrake {

void HomePageModel::setContainer(QObject *container)
{
    auto *typed = qobject_cast<ProviderContainer *>(container);
    // Setting the same container again keeps the existing subscriptions and emits nothing.
    if (typed == m_container)
        return;
    m_container = typed;
    // The old subscriptions are dropped before new ones are made, so a replaced container no
    // longer calls back into this model.
    m_watches.clear();
    if (m_container) {
        const auto again = [this](const auto &) { emit changed(); };
        m_watches.push_back(m_container->watch(hasAnyProfileProvider, this, again));
        m_watches.push_back(m_container->watch(appInfoProvider, this, again));
    }
    emit containerChanged();
    // This is emitted even when the container is cleared, so bindings fall back to the
    // no-container values: the add button is shown and there is no version.
    emit changed();
}

bool HomePageModel::showAddButton() const
{
    if (!m_container)
        return true;
    // Shown until the store has said that a profile exists, also while it is still counting.
    const auto any = m_container->read(hasAnyProfileProvider);
    // The button is hidden only for a loaded `true`; a value that is still loading, an error or
    // `false` all keep it.
    return !(any.value() && *any.value());
}

QString HomePageModel::versionText() const
{
    if (!m_container)
        return {};
    const auto info = m_container->read(appInfoProvider);
    if (!info.value())
        return {};
    const QString version = info.value()->presentVersion();
    // A version made only of whitespace becomes empty, which hides the badge; any other version is
    // returned untrimmed.
    return version.trimmed().isEmpty() ? QString() : version;
}

int HomePageModel::buttonSize(double contentWidth)
{
    // NaN counts as wide: a width of 419.9 gives 180, while 420 or NaN gives 200.
    return std::isnan(contentWidth) || contentWidth >= 420 ? 200 : 180;
}

void HomePageModel::addProfile()
{
    if (m_container)
        launchDetached(m_container->read(bottomSheetsNotifierProvider)->showAddProfile(std::nullopt, false));
}

void HomePageModel::open(const QString &route)
{
    // Any route name outside these three is ignored.
    if (m_container && (route == QLatin1String("settings") || route == QLatin1String("logs") ||
                        route == QLatin1String("about")))
        m_container->read(namedNavigationProvider)(route);
}

} // namespace wendrake
