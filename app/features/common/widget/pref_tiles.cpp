/*
 * Drives the general settings tiles. Each tile model reads one preference through the
 * `ProviderContainer`, subscribes to it in `follow`, and emits `changed` so QML rereads the
 * subtitle, icon or checked state. A tap starts a detached coroutine that opens a picker through
 * the dialog notifier and stores the choice; the stored change comes back to the view through the
 * subscription. `TextScrollSupport` stands apart: pure functions that give the scroll offset of an
 * overflowing one-line text at a given time into its loop.
 */
#include "pref_tiles.h"

#include "core/analytics/analytics_controller.h"
#include "core/crash/uncaught_error_hooks.h"
#include "core/dialog/dialog_notifier.h"
#include "core/localization/l10n.h"
#include "core/localization/locale_preferences.h"
#include "core/preferences/general_preferences.h"
#include "core/theme/theme_preferences.h"

#include <QUrl>

#include <algorithm>
#include <cmath>

namespace wendrake {

namespace {
// Keys are ASCII literals, so the Latin-1 conversion keeps them exact.
QString text(const char *key)
{
    return L10n::instance()->text(QString::fromLatin1(key));
}
} // namespace

const std::vector<AppLocale> &localeOrder()
{
    // Built on first call and reused. English and Persian come first, then the rest in
    // `allAppLocales` order with those two skipped, so no locale appears twice.
    static const std::vector<AppLocale> order = [] {
        std::vector<AppLocale> out{AppLocale::en, AppLocale::fa};
        for (const AppLocale locale : allAppLocales())
            if (locale != AppLocale::en && locale != AppLocale::fa)
                out.push_back(locale);
        return out;
    }();
    return order;
}

void PrefTileModel::setContainer(QObject *container)
{
    auto *typed = qobject_cast<ProviderContainer *>(container);
    if (typed == m_container)
        return;
    m_container = typed;
    // The old container's subscriptions are dropped before the new one is followed, so its events
    // no longer drive this tile.
    m_watches.clear();
    // Connected only once and kept across container changes. A language switch then re-emits
    // `changed`, and the translated subtitles refresh.
    if (!m_texts)
        m_texts = QObject::connect(L10n::instance(), &L10n::changed, this, &PrefTileModel::changed);
    // With no container nothing is followed, but `changed` still fires, so views fall back to the
    // getters' defaults.
    if (m_container)
        follow(*m_container);
    emit containerChanged();
    emit changed();
}

// ---- language

AppLocale LocalePrefTileModel::current() const
{
    // English is reported while no container is set.
    return m_container ? m_container->read(localePreferencesProvider)->state() : AppLocale::en;
}

QString LocalePrefTileModel::subtitle() const
{
    return localeName(current());
}

QString LocalePrefTileModel::flagCode() const
{
    return flagCountryCode(current());
}

void LocalePrefTileModel::follow(ProviderContainer &container)
{
    m_watches.push_back(container.watch(localePreferencesProvider, this, [this](const auto &) { emit changed(); }));
}

void LocalePrefTileModel::launchPick()
{
    launchDetached(pickLocale());
}

QCoro::Task<void> LocalePrefTileModel::pickLocale()
{
    if (!m_container)
        co_return;
    // The tile may be destroyed while the picker is open. The services are held as shared pointers
    // taken before the await, and `self` guards the only later use of `this`.
    QPointer<LocalePrefTileModel> self(this);
    const auto dialogs = m_container->read(dialogNotifierProvider);
    const auto locales = m_container->read(localePreferencesProvider);
    const std::function<QString(const AppLocale &)> label = [](const AppLocale &l) { return localeName(l); };
    const std::weak_ptr<LocalePreferences> weak = locales;
    // The reset callback holds a weak pointer, so the picker's callback does not keep the
    // preferences alive. It switches back to English.
    const std::function<void()> reset = [weak] {
        if (const auto l = weak.lock())
            launchDetached(l->changeLocale(AppLocale::en));
    };
    SettingPickerOptions<AppLocale> extra;
    extra.getFlag = [](const AppLocale &l) { return flagCountryCode(l); };
    const std::optional<AppLocale> picked = co_await dialogs->showSettingPicker<AppLocale>(
        text("pages.settings.general.locale"), localeOrder(), locales->state(), label, reset, extra);
    if (!picked)
        co_return;
    // `chosen` is emitted after the store attempt whether or not it succeeded; a failure is only
    // logged.
    const auto stored = co_await locales->changeLocale(*picked);
    if (!stored)
        loggy().warning(QStringLiteral("could not store the locale"), stored.error());
    if (self)
        emit self->chosen(name(*picked));
}

// ---- theme

QString ThemeModePrefTileModel::subtitle() const
{
    if (!m_container)
        return {};
    return present(m_container->read(themePreferencesProvider)->state(), L10n::instance()->translations());
}

QString ThemeModePrefTileModel::icon() const
{
    // With no container the icon is "auto". The return after the switch covers values outside the
    // four listed.
    switch (m_container ? m_container->read(themePreferencesProvider)->state() : AppThemeMode::system) {
    case AppThemeMode::system:
        return QStringLiteral("auto");
    case AppThemeMode::light:
        return QStringLiteral("light");
    case AppThemeMode::dark:
        return QStringLiteral("dark");
    case AppThemeMode::black:
        return QStringLiteral("contrast");
    }
    return QStringLiteral("auto");
}

void ThemeModePrefTileModel::follow(ProviderContainer &container)
{
    m_watches.push_back(container.watch(themePreferencesProvider, this, [this](const auto &) { emit changed(); }));
}

void ThemeModePrefTileModel::pick()
{
    launchDetached(pickMode());
}

QCoro::Task<void> ThemeModePrefTileModel::pickMode()
{
    if (!m_container)
        co_return;
    const auto dialogs = m_container->read(dialogNotifierProvider);
    const auto theme = m_container->read(themePreferencesProvider);
    const std::function<QString(const AppThemeMode &)> label = [](const AppThemeMode &m) {
        return present(m, L10n::instance()->translations());
    };
    const std::weak_ptr<ThemePreferences> weak = theme;
    const std::function<void()> reset = [weak] {
        if (const auto t = weak.lock())
            launchDetached(t->changeThemeMode(AppThemeMode::system));
    };
    // The order here is the order shown in the picker.
    const std::vector<AppThemeMode> modes{AppThemeMode::system, AppThemeMode::light, AppThemeMode::dark,
                                          AppThemeMode::black};
    const std::optional<AppThemeMode> picked = co_await dialogs->showSettingPicker<AppThemeMode>(
        text("pages.settings.general.themeMode"), modes, theme->state(), label, reset);
    if (picked)
        co_await theme->changeThemeMode(*picked);
}

// ---- closing

QString ClosingPrefTileModel::subtitle() const
{
    if (!m_container)
        return {};
    return present(m_container->read(Preferences::actionAtClose)->state(), L10n::instance()->translations());
}

void ClosingPrefTileModel::follow(ProviderContainer &container)
{
    m_watches.push_back(container.watch(Preferences::actionAtClose, this, [this](const auto &) { emit changed(); }));
}

void ClosingPrefTileModel::pick()
{
    launchDetached(pickAction());
}

QCoro::Task<void> ClosingPrefTileModel::pickAction()
{
    if (!m_container)
        co_return;
    const auto dialogs = m_container->read(dialogNotifierProvider);
    const auto preference = m_container->read(Preferences::actionAtClose);
    const ActionsAtClosing current = preference->state();
    // The current action is passed as the picker's starting selection. Dismissing the picker
    // yields nothing and stores nothing.
    const std::optional<ActionsAtClosing> picked = co_await dialogs->showActionAtClosing(current);
    if (picked)
        co_await preference->update(*picked);
}

// ---- error reporting

bool EnableAnalyticsPrefTileModel::checked() const
{
    if (!m_container)
        return false;
    // An analytics state that has no value yet, such as while it loads, shows as unchecked.
    return m_container->read(analyticsControllerProvider)->state().value().value_or(false);
}

bool EnableAnalyticsPrefTileModel::busy() const
{
    return m_container && m_container->read(analyticsControllerProvider)->state().isLoading();
}

void EnableAnalyticsPrefTileModel::follow(ProviderContainer &container)
{
    m_watches.push_back(container.watch(analyticsControllerProvider, this, [this](const auto &) { emit changed(); }));
}

void EnableAnalyticsPrefTileModel::toggle()
{
    launchDetached(toggleConsent());
}

QCoro::Task<void> EnableAnalyticsPrefTileModel::toggleConsent()
{
    if (!m_container)
        co_return;
    const auto analytics = m_container->read(analyticsControllerProvider);
    // The choice is read from the shown value. While the state is still loading `checked` is
    // false, so a toggle then enables analytics.
    if (checked())
        co_await analytics->disableAnalytics();
    else
        co_await analytics->enableAnalytics();
}

// ---- scrolling text

double TextScrollSupport::period(double overflow)
{
    // The loop is two pauses plus the trip there and back. For a 60 px overflow: 2·2 + 2·60/30 = 8
    // s.
    return 2 * pause + 2 * std::max(0.0, overflow) / speed;
}

double TextScrollSupport::offset(double seconds, double overflow)
{
    // A text that fits, or an infinite or NaN overflow or time, stays at offset 0.
    if (overflow <= 0 || !std::isfinite(overflow) || !std::isfinite(seconds))
        return 0;
    const double travel = overflow / speed;
    // Negative times count as 0, and `fmod` wraps into one loop. For a 60 px overflow at 11 s: t =
    // 3, which is past the 2 s pause and before 4 s, so the offset is (3 − 2)·30 = 30.
    const double t = std::fmod(std::max(0.0, seconds), period(overflow));
    if (t < pause)
        return 0;
    if (t < pause + travel)
        return (t - pause) * speed;
    if (t < 2 * pause + travel)
        return overflow;
    // This is the return trip. For a 60 px overflow at 15 s: t = 7, so 60 − (7 − 4 − 2)·30 = 30.
    return overflow - (t - 2 * pause - travel) * speed;
}

} // namespace wendrake
