/*
 * Renders catalogue texts for one locale over the embedded English catalogue, which fixes the key
 * order, the shapes and the parameter names. A key or generated index leads to an Entry, taken
 * from the locale's own data when that data has the index, and from English otherwise. render
 * walks an entry's pieces, choosing plural forms by the locale's rule and following links back
 * through the same Translations, so linked texts stay in its locale. renderRich does the same but
 * keeps tappable pieces as separate spans, and TranslationsAccess is what the generated typed
 * nodes call.
 */
#include "core/localization/translations.h"

#include "core/localization/catalogue.h"
#include "core/localization/translations_access.h"
#include "core/logger/logger.h"

#include <QMutex>
#include <QSet>

#include <cmath>

namespace wendrake {

using l10n::Entry;
using l10n::Piece;
using l10n::Pieces;

namespace {

// Deeper than any sound catalogue links; stops a runaway chain without a crash.
constexpr int kMaxLinkDepth = 8;

Logger &log()
{
    return appLogger(QStringLiteral("Translations"));
}

void warnOnce(const QString &message)
{
    // A static set behind a mutex means each distinct message is logged once per process, even
    // when texts render on several threads; the log call itself runs outside the lock.
    static QMutex mutex;
    static QSet<QString> warned;
    {
        QMutexLocker lock(&mutex);
        if (warned.contains(message))
            return;
        warned.insert(message);
    }
    log().warning(message);
}

quint64 keyDigest(const QStringList &keys)
{
    // Folds every UTF-8 byte of the newline-joined keys in by xor and then multiply, so renaming,
    // adding or reordering a key changes the digest compared with the generated one.
    quint64 h = 0xcbf29ce484222325ULL;
    const QByteArray joined = keys.join(u'\n').toUtf8();
    for (char c : joined) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    return h;
}

// The typed nodes address keys by index: the embedded file must be the one they were generated from.
void checkEmbeddedCatalogue()
{
    // Runs once per process, when the first catalogue is built; a mismatch is only logged, and
    // lookups still go ahead.
    static const bool sound = [] {
        const auto &schema = l10n::englishSchema();
        for (const auto &issue : l10n::englishIssues())
            log().error(QStringLiteral("english catalogue: %1").arg(l10n::describe(issue)));
        // Count and digest must both match the generated typed access, since its nodes hold raw
        // indexes into this key list.
        if (schema.keys.size() != kTranslationKeyCount || keyDigest(schema.keys) != kTranslationKeyDigest) {
            log().error(QStringLiteral("english catalogue does not match the typed access [%1 keys, %2 expected]")
                            .arg(schema.keys.size())
                            .arg(kTranslationKeyCount));
            return false;
        }
        return true;
    }();
    Q_UNUSED(sound);
}

QString textForm(const QVariant &v)
{
    const auto type = v.metaType().id();
    if (type == QMetaType::Double || type == QMetaType::Float) {
        const double d = v.toDouble();
        // Whole doubles below 1e15 print without a decimal point, so 3.0 prints as "3"; others
        // print with up to 15 significant digits, so 2.5 prints as "2.5". Other types use
        // QVariant's own text conversion.
        if (std::isfinite(d) && std::floor(d) == d && std::abs(d) < 1e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 15);
    }
    return v.toString();
}

std::array<bool, kPluralFormCount> formsOf(const Entry &e)
{
    std::array<bool, kPluralFormCount> has{};
    for (int i = 0; i < kPluralFormCount; ++i)
        has[i] = e.forms[i].has_value();
    return has;
}

} // namespace

QString RichText::plainText() const
{
    QString out;
    for (const auto &s : spans)
        out += s.text;
    return out;
}

QString RichText::toHtml() const
{
    QString out;
    for (const auto &s : spans) {
        QString text = s.text.toHtmlEscaped();
        // Done after escaping, so the inserted tag is not itself escaped.
        text.replace(u'\n', QStringLiteral("<br>"));
        if (s.tap.isEmpty())
            out += text;
        else
            out += QStringLiteral("<a href=\"%1\">%2</a>").arg(s.tap.toHtmlEscaped(), text);
    }
    return out;
}

TextKind TextValue::kind() const
{
    // Shape, key and parameter names always come from the English schema, whose key order every
    // locale shares.
    return l10n::englishSchema().shapes[m_index].kind;
}

QString TextValue::key() const
{
    return l10n::englishSchema().keys[m_index];
}

QStringList TextValue::parameters() const
{
    return l10n::englishSchema().shapes[m_index].names;
}

QString TextValue::operator()(const QVariantMap &params) const
{
    const auto args = m_root->argsFor(m_index, params);
    return m_root->render(m_index, args);
}

RichText TextValue::rich(const QVariantMap &params) const
{
    const auto args = m_root->argsFor(m_index, params);
    return m_root->renderRich(m_index, args);
}

Translations::Translations() : Translations(AppLocale::en, nullptr)
{
}

Translations::Translations(AppLocale locale, std::shared_ptr<const l10n::CatalogueData> own)
    : TranslationsTreeEn(this), m_meta{locale}, m_own(std::move(own)), m_pluralRule(pluralRuleFor(languageCode(locale)))
{
    checkEmbeddedCatalogue();
}

Translations::~Translations() = default;

int Translations::ownTextCount() const
{
    // Without own data, only English counts its embedded texts; another locale with no data
    // answers zero.
    return m_own ? m_own->count() : (m_meta.locale == AppLocale::en ? l10n::englishTexts().count() : 0);
}

const Entry *Translations::entry(int index) const
{
    // An index the locale's data lacks, or holds empty, falls through to English; an index outside
    // both gives null, which renders as empty text.
    if (m_own && index >= 0 && size_t(index) < m_own->entries.size() && m_own->entries[index])
        return &*m_own->entries[index];
    const auto &english = l10n::englishTexts().entries;
    if (index >= 0 && size_t(index) < english.size() && english[index])
        return &*english[index];
    return nullptr;
}

std::optional<TextValue> Translations::find(const QString &key) const
{
    // The English schema turns the key into an index, and that index is valid in every locale.
    const int index = l10n::englishSchema().indexOf(key);
    if (index < 0)
        return std::nullopt;
    return TextValue(this, index);
}

std::vector<QVariant> Translations::argsFor(int index, const QVariantMap &params) const
{
    const auto &shape = l10n::englishSchema().shapes[index];
    std::vector<QVariant> args;
    // Only parameterised and plural texts take arguments, so params passed for any other kind are
    // ignored.
    if (shape.kind != TextKind::parameterised && shape.kind != TextKind::plural)
        return args;
    // Arguments follow the schema's name order, not the map's, because pieces refer to parameters
    // by position; a missing name becomes an invalid QVariant and prints as empty.
    for (const auto &name : shape.names) {
        const auto it = params.constFind(name);
        if (it == params.constEnd())
            warnOnce(
                QStringLiteral("text without its parameter [%1] [%2]").arg(l10n::englishSchema().keys[index], name));
        args.push_back(it == params.constEnd() ? QVariant() : *it);
    }
    return args;
}

QString Translations::text(const QString &key, const QVariantMap &params) const
{
    const int index = l10n::englishSchema().indexOf(key);
    if (index < 0) {
        warnOnce(QStringLiteral("no text has the key [%1]").arg(key));
        // The key itself is returned, so a missing text shows on screen instead of staying blank.
        return key;
    }
    return render(index, argsFor(index, params));
}

RichText Translations::richText(const QString &key, const QVariantMap &params) const
{
    const int index = l10n::englishSchema().indexOf(key);
    if (index < 0) {
        warnOnce(QStringLiteral("no text has the key [%1]").arg(key));
        return RichText{{TextSpan{key, {}}}};
    }
    return renderRich(index, argsFor(index, params));
}

namespace {

// The pieces a plural text shows for its count; none: the count's own text.
const Pieces *piecesFor(const Entry &e, PluralRule rule, std::span<const QVariant> args)
{
    if (!e.plural)
        return &e.pieces;
    // The count is the first argument, and a plural text with no arguments counts as 0. A null
    // result means no usable form, and render then prints the count.
    const double n = args.empty() ? 0.0 : args.front().toDouble();
    const auto form = choosePluralForm(rule, n, formsOf(e));
    return form ? &*e.forms[static_cast<int>(*form)] : nullptr;
}

} // namespace

QString Translations::render(int index, std::span<const QVariant> args, int depth) const
{
    const Entry *e = entry(index);
    if (!e)
        return {};
    // A constant entry returns its stored text directly, skipping pieces and arguments.
    if (e->constant)
        return *e->constant;
    const Pieces *pieces = piecesFor(*e, m_pluralRule, args);
    if (!pieces)
        return args.empty() ? QString() : textForm(args.front());
    QString out;
    for (const Piece &p : *pieces) {
        switch (p.type) {
        case Piece::Type::literal:
            out += p.text;
            break;
        case Piece::Type::param:
            // A parameter reference beyond the arguments adds nothing rather than reading past
            // them.
            if (size_t(p.ref) < args.size())
                out += textForm(args[p.ref]);
            break;
        case Piece::Type::link:
        case Piece::Type::tap:
            // A tap without a target key shows its own text. A tap with a key, like any link,
            // renders that key with no arguments one level deeper. Once depth reaches
            // kMaxLinkDepth a link adds nothing, so a cycle of links ends instead of recursing
            // forever.
            if (p.type == Piece::Type::tap && p.ref < 0)
                out += p.text;
            else if (depth < kMaxLinkDepth)
                out += render(p.ref, {}, depth + 1);
            break;
        }
    }
    return out;
}

RichText Translations::renderRich(int index, std::span<const QVariant> args) const
{
    const Entry *e = entry(index);
    if (!e)
        return {};
    // Constants have no pieces, so they, like plurals without a usable form, become one untapped
    // span of the plain rendering.
    const Pieces *pieces = e->constant ? nullptr : piecesFor(*e, m_pluralRule, args);
    if (!pieces)
        return RichText{{TextSpan{render(index, args), {}}}};
    RichText out;
    for (const Piece &p : *pieces) {
        switch (p.type) {
        case Piece::Type::literal:
            out.spans.append({p.text, {}});
            break;
        case Piece::Type::param:
            out.spans.append({size_t(p.ref) < args.size() ? textForm(args[p.ref]) : QString(), {}});
            break;
        case Piece::Type::link:
            // Linked texts start at depth 1 because this call counts as the first level; they are
            // flattened to plain text and lose any taps of their own.
            out.spans.append({render(p.ref, {}, 1), {}});
            break;
        case Piece::Type::tap:
            // The span carries the tap's name, which toHtml turns into the link address.
            out.spans.append({p.ref < 0 ? p.text : render(p.ref, {}, 1), p.name});
            break;
        }
    }
    return out;
}

QString TranslationsAccess::text(const Translations *t, int index, std::initializer_list<QVariant> args)
{
    // The initializer list is viewed as a span without copying; it lives until render returns.
    return t->render(index, std::span<const QVariant>(args.begin(), args.size()));
}

RichText TranslationsAccess::rich(const Translations *t, int index)
{
    return t->renderRich(index, {});
}

QStringList TranslationsAccess::list(const Translations *t, int first, int count)
{
    QStringList out;
    // The generated nodes pass a run of consecutive indexes; each one is rendered with no
    // arguments.
    for (int i = first; i < first + count; ++i)
        out.append(t->render(i, {}));
    return out;
}

TextMap TranslationsAccess::map(const Translations *t, int first, int count, int prefixLength)
{
    TextMap out;
    const auto &keys = l10n::englishSchema().keys;
    // Also stops at the end of the key list. prefixLength strips the map's own path, so each entry
    // keeps only its entry key: "a.b.x" with prefix length 4 gives "x".
    for (int i = first; i < first + count && i < keys.size(); ++i)
        out.append({keys[i].mid(prefixLength), t->render(i, {})});
    return out;
}

} // namespace wendrake
