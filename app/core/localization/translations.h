#pragma once

#include "core/localization/app_locale.h"
#include "core/localization/plural_rules.h"
#include "core/localization/text_types.h"
#include "i18n/translations_nodes.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <span>

namespace wendrake {

namespace l10n {
struct CatalogueData;
struct Entry;
} // namespace l10n

class Translations;

// What the flat lookup finds: a text, or a text that takes named parameters. Valid while its
// catalogue lives.
class TextValue {
public:
    TextKind kind() const;
    QString key() const;
    // The named parameters (parameterised and plural texts) or taps (rich texts).
    QStringList parameters() const;
    QString operator()(const QVariantMap &params = {}) const;
    RichText rich(const QVariantMap &params = {}) const;

private:
    friend class Translations;
    TextValue(const Translations *root, int index) : m_root(root), m_index(index) {}
    const Translations *m_root;
    int m_index;
};

struct TranslationsMeta {
    AppLocale locale = AppLocale::en;
};

// The catalogue of one locale: typed access along the key's path (`t.pages.profiles.msg.update.bulkSuccess(3)`)
// and flat lookup by dotted key. A key the locale lacks answers in English; linked texts read the
// other key through this catalogue, so they follow the locale too. Read-only once built.
class Translations : public TranslationsTreeEn {
public:
    // English.
    Translations();
    // A locale's own texts over English; a null `own` answers English throughout.
    Translations(AppLocale locale, std::shared_ptr<const l10n::CatalogueData> own);
    ~Translations();
    Translations(const Translations &) = delete;
    Translations &operator=(const Translations &) = delete;

    const TranslationsMeta &meta() const { return m_meta; }
    AppLocale locale() const { return m_meta.locale; }

    // Flat lookup by dotted key ("errors.singbox.invalidConfig"), English fallback per key. A rich text
    // gives its plain text. A key the catalogue does not have gives the key itself and one warning.
    QString text(const QString &key, const QVariantMap &params = {}) const;
    RichText richText(const QString &key, const QVariantMap &params = {}) const;
    // The flat lookup proper: none for a key the catalogue does not have, and for a node's path.
    std::optional<TextValue> find(const QString &key) const;
    std::optional<TextValue> operator[](const QString &key) const { return find(key); }

    // How many keys the locale's own file answers; English answers the others.
    int ownTextCount() const;

private:
    friend class TextValue;
    friend struct TranslationsAccess;

    const l10n::Entry *entry(int index) const;
    QString render(int index, std::span<const QVariant> args, int depth = 0) const;
    RichText renderRich(int index, std::span<const QVariant> args) const;
    std::vector<QVariant> argsFor(int index, const QVariantMap &params) const;

    TranslationsMeta m_meta;
    std::shared_ptr<const l10n::CatalogueData> m_own;
    PluralRule m_pluralRule;
};

} // namespace wendrake
