/*
 * Serves the current Translations to QML as a single shared object: every lookup reads the
 * snapshot held in m_translations. setTranslations replaces that snapshot, applies the toolkit
 * locale only when the locale changes, and emits changed. follow keeps the snapshot in step with a
 * provider container.
 */
#include "core/localization/l10n.h"

#include "core/localization/locale_preferences.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QPointer>

namespace wendrake {

// Starts from a default Translations, so lookups never meet a null pointer before follow delivers
// a value.
L10n::L10n(QObject *parent) : QObject(parent), m_translations(std::make_shared<const Translations>())
{
}

L10n *L10n::instance()
{
    // The QPointer turns null once the object is destroyed, so a later call builds a new one.
    static QPointer<L10n> self;
    if (!self)
        self = new L10n(QCoreApplication::instance());
    return self;
}

L10n *L10n::create(QQmlEngine *, QJSEngine *)
{
    L10n *self = instance();
    // Keeps the QML engine from deleting the shared instance.
    QJSEngine::setObjectOwnership(self, QJSEngine::CppOwnership);
    return self;
}

QString L10n::locale() const
{
    return name(m_translations->locale());
}

QString L10n::languageCode() const
{
    return wendrake::languageCode(m_translations->locale());
}

QString L10n::text(const QString &key, const QVariantMap &params) const
{
    return m_translations->text(key, params);
}

QString L10n::rich(const QString &key, const QVariantMap &params) const
{
    return m_translations->richText(key, params).toHtml();
}

bool L10n::has(const QString &key) const
{
    return m_translations->find(key).has_value();
}

void L10n::setTranslations(std::shared_ptr<const Translations> translations, bool reloading)
{
    // The loading flag is updated even when no new snapshot arrives.
    if (reloading != m_reloading) {
        m_reloading = reloading;
        emit reloadingChanged();
    }
    if (!translations || translations == m_translations)
        return;
    const bool localeChanged = translations->locale() != m_translations->locale();
    m_translations = std::move(translations);
    if (localeChanged)
        m_toolkit.apply(m_translations->locale());
    emit changed();
}

void L10n::follow(ProviderContainer &container)
{
    const auto serve = [this](const AsyncValue<TranslationsRef> &value) {
        setTranslations(value.value() ? value.value()->ptr : nullptr, value.isLoading());
    };
    m_following = container.watch(translationsProvider, this, serve);
    // Reads the current value at once, so the first state is applied without waiting for a change.
    serve(container.read(translationsProvider));
}

} // namespace wendrake
