#pragma once

#include "core/localization/app_locale.h"
#include "core/localization/translations.h"
#include "core/preferences/preferences_store.h"
#include "core/provider/provider.h"

#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace wendrake {

// The preference that keeps the user's choice of locale.
inline constexpr auto kLocalePreferenceKey = "locale";

// What the stored text of "locale" chooses: the device's locale when nothing is stored, "zh" for
// zhCn, the value of that name otherwise, and English (with an error record) for a name that names
// nothing ("pt_BR", "PtBr"); the stored text is left as it is.
AppLocale localeFromStored(const std::optional<QString> &stored, const std::function<AppLocale()> &deviceLocale);

// The chosen locale. The device's choice is not stored: only changeLocale stores one.
class LocalePreferences : public Notifier {
    Q_OBJECT
    Q_PROPERTY(QString locale READ localeName NOTIFY stateChanged)

public:
    LocalePreferences(PreferencesStore store, const std::function<AppLocale()> &deviceLocale);

    AppLocale state() const { return m_state; }
    QString localeName() const { return name(m_state); }

    // In force at once, then stored; a second change while a write is pending is in force at once too,
    // and the writes go out in the order of the calls. A failed write reaches the caller only.
    QCoro::Task<std::expected<void, QString>> changeLocale(AppLocale locale);
    // For the language picker: a stored name ("ptBr"); any other text is ignored.
    Q_INVOKABLE void changeLocaleTo(const QString &name);

private:
    PreferencesStore m_store;
    AppLocale m_state;
};

// A LocalePreferences over the store that `ref` watches, so a replaced store reads the preference again.
std::shared_ptr<LocalePreferences> createLocalePreferences(Ref &ref, const std::function<AppLocale()> &deviceLocale);

// Kept alive; the device's locale comes from the platform.
extern const Provider<std::shared_ptr<LocalePreferences>> localePreferencesProvider;

// A shared catalogue as translationsProvider holds it. (std::expected of a bare std::shared_ptr
// trips g++ 12 inside QCoro's awaiter.)
struct TranslationsRef {
    std::shared_ptr<const Translations> ptr;

    const Translations *operator->() const { return ptr.get(); }
    const Translations &operator*() const { return *ptr; }
    explicit operator bool() const { return ptr != nullptr; }
    bool operator==(const TranslationsRef &) const = default;
};

// The catalogue of the chosen locale, kept alive. While the next locale's catalogue loads, the
// previous one stays readable (loading with a value); the last choice wins.
extern const AsyncProvider<TranslationsRef> translationsProvider;

} // namespace wendrake
