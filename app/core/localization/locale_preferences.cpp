/*
 * Turns the stored locale preference into the app's chosen locale, exposes it as a kept-alive
 * provider, and builds the translations provider on top of it. LocalePreferences reads the store
 * once at construction and falls back to the device's locale. changeLocale updates the in-memory
 * state and signals before it writes to the store. buildChosen watches localePreferencesProvider,
 * awaits build for that locale and wraps the resulting catalogue in TranslationsRef.
 */
#include "core/localization/locale_preferences.h"

#include "core/localization/translations_loader.h"
#include "core/logger/logger.h"

#include <stdexcept>

namespace wendrake {

AppLocale localeFromStored(const std::optional<QString> &stored, const std::function<AppLocale()> &deviceLocale)
{
    // No stored value means the user never chose, so the device's locale decides, and it is not
    // written back.
    if (!stored)
        return deviceLocale();
    // Checked before the name lookup, so a stored "zh" maps to zhCn whatever appLocaleFromName
    // would answer for it.
    if (*stored == u"zh")
        return AppLocale::zhCn;
    if (const auto locale = appLocaleFromName(*stored))
        return *locale;
    // Logged rather than thrown, so construction still succeeds and serves English.
    appLogger(QStringLiteral("LocalePreferences"))
        .error(QStringLiteral("error setting locale: [%1]").arg(*stored),
               QStringLiteral("no locale is named [%1]").arg(*stored));
    return AppLocale::en;
}

LocalePreferences::LocalePreferences(PreferencesStore store, const std::function<AppLocale()> &deviceLocale)
    : m_store(std::move(store))
{
    std::optional<QString> stored;
    // A stored value that is not text is replaced by preferenceKindName of it, so it still passes
    // through localeFromStored rather than being dropped.
    if (const auto value = m_store.get(QString::fromLatin1(kLocalePreferenceKey)))
        stored = std::holds_alternative<QString>(*value) ? std::get<QString>(*value) : preferenceKindName(*value);
    m_state = localeFromStored(stored, deviceLocale);
}

QCoro::Task<std::expected<void, QString>> LocalePreferences::changeLocale(AppLocale locale)
{
    // Only a real change emits stateChanged, so repeating the current choice notifies no one; the
    // store write happens either way.
    if (locale != m_state) {
        m_state = locale;
        emit stateChanged();
    }
    // The store handle outlives this notifier if need be; the write was issued before any await.
    return m_store.set(QString::fromLatin1(kLocalePreferenceKey), name(locale));
}

void LocalePreferences::changeLocaleTo(const QString &name)
{
    // Unknown names are dropped silently; known ones go through changeLocale, so state and store
    // update as they do for any other caller.
    if (const auto locale = appLocaleFromName(name))
        changeLocale(*locale);
}

std::shared_ptr<LocalePreferences> createLocalePreferences(Ref &ref, const std::function<AppLocale()> &deviceLocale)
{
    // The store must already be open; a store provider without a value is treated as a programming
    // error rather than given a default.
    const auto store = ref.watch(sharedPreferencesProvider);
    if (!store.hasValue())
        throw std::logic_error("the locale preference was read before the store was opened");
    return makeNotifier<LocalePreferences>(*store.value(), deviceLocale);
}

const Provider<std::shared_ptr<LocalePreferences>>
    localePreferencesProvider(QStringLiteral("localePreferencesProvider"), Lifetime::keepAlive, [](Ref &ref) {
        // The device's locale is queried only when nothing is stored, since localeFromStored calls
        // this function only on that branch.
        return createLocalePreferences(ref, [] { return AppLocaleUtils::instance().findDeviceLocale(); });
    });

namespace {

QCoro::Task<ProviderResult<TranslationsRef>> buildChosen(Ref ref)
{
    // Watched, so this provider depends on the locale preference; state() is read once per build.
    const AppLocale locale = ref.watch(localePreferencesProvider)->state();
    // Awaited into a local first: g++ 12 frees a co_await temporary inside a braced initialiser too early.
    std::shared_ptr<const Translations> translations = co_await build(locale);
    co_return TranslationsRef{std::move(translations)};
}

} // namespace

const AsyncProvider<TranslationsRef> translationsProvider(QStringLiteral("translationsProvider"), Lifetime::keepAlive,
                                                          buildChosen);

} // namespace wendrake
