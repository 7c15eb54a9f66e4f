/*
 * Turns catalogue JSON into a key schema and per-key entries, and reports every fault it meets as
 * a CatalogueIssue instead of stopping. parseEnglish runs first and fixes each key's index in file
 * order, its kind and its declared names. readLocale then checks a locale file against that
 * schema, and the locale's entries are stored at the English indices. Each text becomes Pieces
 * through parsePieces and parsePiece, and any key with a fault is left without an entry.
 * linkCycles runs after both passes to drop texts that would read themselves, and english() reads
 * the embedded English file once, on first use.
 */
#include "core/localization/catalogue.h"

#include <QFile>
#include <QSet>

#include <nlohmann/json.hpp>

#include <functional>
#include <set>
#include <string>

namespace wendrake::l10n {

namespace {

using Json = nlohmann::ordered_json;
using Issues = std::vector<CatalogueIssue>;
using K = CatalogueIssue::Kind;

QString qs(const std::string &s)
{
    return QString::fromStdString(s);
}

void add(Issues &issues, K kind, const QString &key, const QString &detail)
{
    issues.push_back({kind, key, detail});
}

// Parses, and names every key that an object holds twice (the parser itself keeps one silently).
std::optional<Json> readJson(const QByteArray &bytes, Issues &issues)
{
    // One key set per open object, pushed and popped with it, so only keys of the same object
    // clash: {"a":{"x":1},"b":{"x":2}} reports nothing, while {"a":1,"a":2} reports "a".
    std::vector<std::set<std::string>> seen;
    const auto onEvent = [&](int, Json::parse_event_t event, Json &parsed) {
        switch (event) {
        case Json::parse_event_t::object_start:
            seen.emplace_back();
            break;
        case Json::parse_event_t::object_end:
            if (!seen.empty())
                seen.pop_back();
            break;
        case Json::parse_event_t::key:
            if (!seen.empty() && parsed.is_string() && !seen.back().insert(parsed.get<std::string>()).second)
                add(issues, K::duplicateKey, qs(parsed.get<std::string>()), QStringLiteral("written more than once"));
            break;
        default:
            break;
        }
        // Returning true keeps every value; the callback only watches the parse.
        return true;
    };
    try {
        // A parse error throws; duplicate keys reported before the failure stay in issues beside
        // the invalidJson issue.
        return Json::parse(bytes.constBegin(), bytes.constEnd(), onEvent);
    } catch (const Json::exception &e) {
        add(issues, K::invalidJson, {}, QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

// A catalogue file: an object with a "texts" object.
std::optional<Json> readCatalogue(const QByteArray &bytes, Issues &issues)
{
    auto doc = readJson(bytes, issues);
    // A failed parse already reported invalidJson and leaves doc empty, so no second, badShape
    // issue is added.
    if (doc && (!doc->is_object() || !doc->contains("texts") || !(*doc)["texts"].is_object())) {
        add(issues, K::badShape, {}, QStringLiteral("the file holds no \"texts\" object"));
        return std::nullopt;
    }
    return doc;
}

QString localeOf(const Json &doc)
{
    // A missing or non-string "locale" gives an empty string.
    return doc.contains("locale") && doc["locale"].is_string() ? qs(doc["locale"].get<std::string>()) : QString();
}

std::optional<QStringList> stringList(const Json &v)
{
    // One non-string item rejects the whole list; an empty array gives an empty list.
    if (!v.is_array())
        return std::nullopt;
    QStringList out;
    for (const auto &item : v) {
        if (!item.is_string())
            return std::nullopt;
        out.append(qs(item.get<std::string>()));
    }
    return out;
}

// Holds only references, so it must not outlive the caller's locals it is built from; params and
// taps are the only names that param and tap pieces may use.
struct PieceRules {
    const QString &key;
    const QStringList &params;
    const QStringList &taps;
    const QHash<QString, int> &index;
    Issues &issues;
};

std::optional<int> resolveKey(const PieceRules &r, const Json &v)
{
    if (!v.is_string()) {
        add(r.issues, K::badShape, r.key, QStringLiteral("a linked key is not a text"));
        return std::nullopt;
    }
    // r.index is the English index, which parseEnglish fills with every key before it reads any
    // text, so a link may point to a key later in the file.
    const int target = r.index.value(qs(v.get<std::string>()), -1);
    if (target < 0) {
        add(r.issues, K::badLink, r.key, QStringLiteral("links to no key [%1]").arg(qs(v.get<std::string>())));
        return std::nullopt;
    }
    return target;
}

// Accepts a string, {"param":p}, {"key":k}, or {"tap":t} with exactly one of "label" or
// "labelKey"; with params ["count","name"], {"param":"name"} becomes a param piece with ref 1.
std::optional<Piece> parsePiece(const PieceRules &r, const Json &v)
{
    if (v.is_string())
        return Piece{Piece::Type::literal, -1, qs(v.get<std::string>()), {}};
    if (!v.is_object()) {
        add(r.issues, K::badShape, r.key, QStringLiteral("a piece is neither a text nor an object"));
        return std::nullopt;
    }
    if (v.contains("param") && v.size() == 1 && v["param"].is_string()) {
        const QString param = qs(v["param"].get<std::string>());
        const qsizetype at = r.params.indexOf(param);
        if (at < 0) {
            add(r.issues, K::wrongParameter, r.key, QStringLiteral("unknown parameter [%1]").arg(param));
            return std::nullopt;
        }
        return Piece{Piece::Type::param, int(at), {}, param};
    }
    if (v.contains("key") && v.size() == 1) {
        const auto target = resolveKey(r, v["key"]);
        if (!target)
            return std::nullopt;
        return Piece{Piece::Type::link, *target, {}, {}};
    }
    // The size check demands exactly two members, so a tap holding both "label" and "labelKey", or
    // any other extra member, falls through to badShape.
    if (v.contains("tap") && v.size() == 2 && v["tap"].is_string()) {
        const QString tap = qs(v["tap"].get<std::string>());
        if (!r.taps.contains(tap)) {
            add(r.issues, K::wrongParameter, r.key, QStringLiteral("unknown tap [%1]").arg(tap));
            return std::nullopt;
        }
        if (v.contains("label") && v["label"].is_string())
            return Piece{Piece::Type::tap, -1, qs(v["label"].get<std::string>()), tap};
        if (v.contains("labelKey")) {
            const auto target = resolveKey(r, v["labelKey"]);
            if (!target)
                return std::nullopt;
            return Piece{Piece::Type::tap, *target, {}, tap};
        }
    }
    add(r.issues, K::badShape, r.key, QStringLiteral("a piece is not a parameter, a link or a tap"));
    return std::nullopt;
}

std::optional<Pieces> parsePieces(const PieceRules &r, const Json &v)
{
    Pieces out;
    if (v.is_string()) {
        out.push_back({Piece::Type::literal, -1, qs(v.get<std::string>()), {}});
        return out;
    }
    if (!v.is_array()) {
        add(r.issues, K::badShape, r.key, QStringLiteral("a text is neither a text nor a list of pieces"));
        return std::nullopt;
    }
    // Every piece is still parsed after a bad one so that all faults are reported, but any fault
    // rejects the whole text.
    bool sound = true;
    for (const auto &item : v) {
        auto piece = parsePiece(r, item);
        if (piece)
            out.push_back(std::move(*piece));
        else
            sound = false;
    }
    if (!sound)
        return std::nullopt;
    return out;
}

// A plural entry never gets a constant; an empty piece list gives the empty string, a single
// literal gives its text, and any other text keeps no constant.
void setConstant(Entry &e)
{
    if (e.plural)
        return;
    if (e.pieces.empty())
        e.constant = QString();
    else if (e.pieces.size() == 1 && e.pieces.front().type == Piece::Type::literal)
        e.constant = e.pieces.front().text;
}

std::optional<Entry> parsePlural(const PieceRules &r, const Json &v)
{
    if (!v.contains("forms") || !v["forms"].is_object() || v["forms"].empty()) {
        add(r.issues, K::badShape, r.key, QStringLiteral("a plural text without forms"));
        return std::nullopt;
    }
    Entry e;
    e.plural = true;
    bool sound = true;
    // Every form is checked even after a fault, so all bad names and pieces are reported; form
    // slots the file does not name stay empty.
    for (const auto &[formName, formValue] : v["forms"].items()) {
        const auto form = pluralFormFromName(qs(formName));
        if (!form) {
            add(r.issues, K::badShape, r.key, QStringLiteral("no plural form is called [%1]").arg(qs(formName)));
            sound = false;
            continue;
        }
        auto pieces = parsePieces(r, formValue);
        if (!pieces) {
            sound = false;
            continue;
        }
        e.forms[static_cast<int>(*form)] = std::move(*pieces);
    }
    if (!sound)
        return std::nullopt;
    return e;
}

// Collects the names that tap pieces (when taps is true) or param pieces use, across the main text
// and every form, and reports each declared name that never appears; with params ["n","who"] and a
// text reading only who, "n" is reported.
void checkUsed(const PieceRules &r, const Entry &e, bool taps)
{
    QSet<QString> used;
    const auto collect = [&](const Pieces &ps) {
        for (const auto &p : ps) {
            if ((taps && p.type == Piece::Type::tap) || (!taps && p.type == Piece::Type::param))
                used.insert(p.name);
        }
    };
    collect(e.pieces);
    for (const auto &f : e.forms) {
        if (f)
            collect(*f);
    }
    for (const auto &name : taps ? r.taps : r.params) {
        if (!used.contains(name))
            add(r.issues, K::wrongParameter, r.key, QStringLiteral("declared but unused [%1]").arg(name));
    }
}

// Keys whose texts read each other in a circle: none of them could ever be shown.
QSet<int> linkCycles(const std::vector<const Entry *> &effective)
{
    QSet<int> onCycle;
    // State 1 marks keys on the current depth-first path, so reaching one of them means the walk
    // has come back round to a key it is still inside.
    std::vector<int> state(effective.size(), 0); // 0 new, 1 on the path, 2 done
    std::vector<int> path;
    // A std::function is used because the lambda calls itself; the recursion can go as deep as the
    // number of keys.
    const std::function<void(int)> visit = [&](int k) {
        state[k] = 1;
        path.push_back(k);
        if (const Entry *e = effective[k]) {
            const auto follow = [&](const Pieces &ps) {
                for (const auto &p : ps) {
                    // Only link pieces and tap pieces with a label key point to other keys; a
                    // param piece's ref is a parameter position, not a key.
                    if (p.ref < 0 || p.type == Piece::Type::param || p.type == Piece::Type::literal)
                        continue;
                    if (state[p.ref] == 1) {
                        // Marks the path from its top back to the key that was reached again: for
                        // a→b→c→b the path is [a,b,c], and c→b marks c and b but not a.
                        for (auto it = path.rbegin(); it != path.rend(); ++it) {
                            onCycle.insert(*it);
                            if (*it == p.ref)
                                break;
                        }
                    } else if (state[p.ref] == 0) {
                        visit(p.ref);
                    }
                }
            };
            follow(e->pieces);
            for (const auto &f : e->forms) {
                if (f)
                    follow(*f);
            }
        }
        path.pop_back();
        state[k] = 2;
    };
    for (size_t k = 0; k < effective.size(); ++k) {
        if (state[k] == 0)
            visit(int(k));
    }
    return onCycle;
}

// "menu.items.0" gives "menu.items"; a key without a dot gives an empty head.
QString headOf(const QString &key)
{
    const qsizetype dot = key.lastIndexOf(u'.');
    return dot < 0 ? QString() : key.left(dot);
}

// A shared empty list, so that PieceRules can refer to "no names" without pointing at a temporary.
const QStringList kNone;

struct LocaleRead {
    ParsedCatalogue parsed;
    // Indices of every English key the file names, kept even when its text is rejected, so
    // checkLocaleFile reports missingKey only for keys that are absent.
    QSet<int> present;
};

LocaleRead readLocale(const QByteArray &json, const Schema &english, const CatalogueData &englishData,
                      const QString &expectedLocale)
{
    LocaleRead out;
    Issues &issues = out.parsed.issues;
    auto data = std::make_shared<CatalogueData>();
    // The entries are sized to English so that locale entries line up with English indices.
    data->entries.resize(english.keys.size());
    const auto doc = readCatalogue(json, issues);
    if (!doc)
        return out;
    data->locale = localeOf(*doc);
    if (!expectedLocale.isEmpty() && data->locale != expectedLocale)
        add(issues, K::wrongLocale, {},
            QStringLiteral("the file names the locale [%1] instead of [%2]").arg(data->locale, expectedLocale));

    for (const auto &[rawKey, value] : (*doc)["texts"].items()) {
        const QString key = qs(rawKey);
        const int idx = english.indexOf(key);
        if (idx < 0) {
            add(issues, K::unknownKey, key, QStringLiteral("English has no such key"));
            continue;
        }
        out.present.insert(idx);
        const KeyShape &shape = english.shapes[idx];
        // A value counts as plural when it is an object with a "plural" member, and this must
        // match the English kind in both directions.
        const bool isPluralValue = value.is_object() && value.contains("plural");
        if (isPluralValue != (shape.kind == TextKind::plural)) {
            add(issues, K::wrongKind, key,
                shape.kind == TextKind::plural ? QStringLiteral("English has a plural text here")
                                               : QStringLiteral("English has no plural text here"));
            continue;
        }
        // Parameters are allowed only for parameterised and plural keys, and taps only for rich
        // keys; any other kind gets kNone, so a param or tap piece there is reported. Links are
        // allowed in every kind.
        const QStringList &params =
            shape.kind == TextKind::parameterised || shape.kind == TextKind::plural ? shape.names : kNone;
        const QStringList &taps = shape.kind == TextKind::rich ? shape.names : kNone;
        const PieceRules rules{key, params, taps, english.index, issues};
        std::optional<Entry> entry;
        if (isPluralValue) {
            const QString count = value["plural"].is_string() ? qs(value["plural"].get<std::string>()) : QString();
            // A missing or non-string "plural" gives the empty string, which never matches
            // English's count name.
            if (count != shape.names.value(0)) {
                add(issues, K::wrongParameter, key,
                    QStringLiteral("counts by [%1] instead of [%2]").arg(count, shape.names.value(0)));
                continue;
            }
            entry = parsePlural(rules, value);
        } else if (value.is_object()) {
            if (!value.contains("text")) {
                add(issues, K::badShape, key, QStringLiteral("an object without \"text\""));
                continue;
            }
            const char *declaredField = shape.kind == TextKind::rich ? "taps" : "params";
            // Declaring names is optional here, but a declaration must match English exactly,
            // order included: English ["count","name"] against a declared ["name","count"] is
            // rejected. No unused-parameter check runs for a locale.
            if (value.contains(declaredField)) {
                const auto declared = stringList(value[declaredField]);
                if (!declared || *declared != shape.names) {
                    add(issues, K::wrongParameter, key,
                        QStringLiteral("declares [%1] instead of [%2]")
                            .arg(declared ? declared->join(u", ") : QString(), shape.names.join(u", ")));
                    continue;
                }
            }
            Entry e;
            if (auto pieces = parsePieces(rules, value["text"])) {
                e.pieces = std::move(*pieces);
                entry = std::move(e);
            }
        } else {
            Entry e;
            if (auto pieces = parsePieces(rules, value)) {
                e.pieces = std::move(*pieces);
                entry = std::move(e);
            }
        }
        if (!entry)
            continue;
        setConstant(*entry);
        data->entries[idx] = std::move(entry);
    }

    // A locale's links may close a circle through English texts; drop its entries on a circle.
    for (;;) {
        // This view holds the entry a lookup would use: the locale's own entry where it has one,
        // otherwise English's.
        std::vector<const Entry *> effective(english.keys.size(), nullptr);
        for (size_t k = 0; k < effective.size(); ++k) {
            const auto &own = data->entries[k];
            effective[k] = own ? &*own : (englishData.entries[k] ? &*englishData.entries[k] : nullptr);
        }
        const QSet<int> cycle = linkCycles(effective);
        bool dropped = false;
        // Only locale entries are dropped, since English was already cleared of cycles. Dropping
        // one exposes the English text, which can close a new circle, so the pass repeats until it
        // drops nothing. For English a→b with a locale b→a, the locale's b is dropped and the next
        // pass finds no cycle.
        for (int k : cycle) {
            if (data->entries[k]) {
                add(issues, K::linkCycle, english.keys[k], QStringLiteral("its text reads itself through links"));
                data->entries[k].reset();
                dropped = true;
            }
        }
        if (!dropped)
            break;
    }
    out.parsed.data = std::move(data);
    return out;
}

struct English {
    std::shared_ptr<const Schema> schema;
    std::shared_ptr<const CatalogueData> data;
    Issues issues;
};

const English &english()
{
    // A function-local static, so the resource is read and parsed once, on first use.
    static const English e = [] {
        QFile file(QStringLiteral(":/i18n/en.json"));
        QByteArray bytes;
        // If the resource cannot be opened, bytes stay empty, which parseEnglish reports as
        // invalidJson.
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
        ParsedCatalogue parsed = parseEnglish(bytes);
        if (!parsed.schema) {
            // Without the embedded file every key is unknown; lookups still answer.
            parsed.schema = std::make_shared<Schema>();
            parsed.data = std::make_shared<CatalogueData>();
        }
        return English{parsed.schema, parsed.data, std::move(parsed.issues)};
    }();
    return e;
}

} // namespace

int CatalogueData::count() const
{
    // Counts the keys that hold a usable entry.
    int n = 0;
    for (const auto &e : entries)
        n += e.has_value();
    return n;
}

QString issueKindName(CatalogueIssue::Kind kind)
{
    switch (kind) {
    case K::invalidJson:
        return QStringLiteral("invalidJson");
    case K::badShape:
        return QStringLiteral("badShape");
    case K::duplicateKey:
        return QStringLiteral("duplicateKey");
    case K::unknownKey:
        return QStringLiteral("unknownKey");
    case K::missingKey:
        return QStringLiteral("missingKey");
    case K::wrongKind:
        return QStringLiteral("wrongKind");
    case K::wrongParameter:
        return QStringLiteral("wrongParameter");
    case K::badLink:
        return QStringLiteral("badLink");
    case K::linkCycle:
        return QStringLiteral("linkCycle");
    case K::wrongLocale:
        return QStringLiteral("wrongLocale");
    }
    // Reached only for a value outside the listed kinds.
    return {};
}

QString describe(const CatalogueIssue &issue)
{
    QString out = issueKindName(issue.kind);
    // Issues without a key, such as invalidJson, read "invalidJson: <parser message>".
    if (!issue.key.isEmpty())
        out += QStringLiteral(" [%1]").arg(issue.key);
    return out + QStringLiteral(": ") + issue.detail;
}

ParsedCatalogue parseEnglish(const QByteArray &json)
{
    ParsedCatalogue out;
    Issues &issues = out.issues;
    const auto doc = readCatalogue(json, issues);
    if (!doc)
        return out;
    auto schema = std::make_shared<Schema>();
    auto data = std::make_shared<CatalogueData>();
    data->locale = localeOf(*doc);
    // Both fields are optional; a malformed one is reported and leaves that list empty.
    for (const char *field : {"lists", "maps"}) {
        if (!doc->contains(field))
            continue;
        const auto names = stringList((*doc)[field]);
        if (!names)
            add(issues, K::badShape, {}, QStringLiteral("\"%1\" is not a list of paths").arg(QLatin1String(field)));
        else
            (field == std::string_view("lists") ? schema->lists : schema->maps) = *names;
    }
    const Json &texts = (*doc)["texts"];
    // A first pass gives every key its index in file order before any text is read, so links can
    // point forward; a key seen again keeps its first index.
    for (const auto &[rawKey, value] : texts.items()) {
        const QString key = qs(rawKey);
        if (schema->index.contains(key))
            continue;
        schema->index.insert(key, int(schema->keys.size()));
        schema->keys.append(key);
    }
    schema->shapes.resize(schema->keys.size());
    data->entries.resize(schema->keys.size());

    QHash<QString, QStringList> listItems;
    for (const auto &[rawKey, value] : texts.items()) {
        const QString key = qs(rawKey);
        const int idx = schema->indexOf(key);
        KeyShape &shape = schema->shapes[idx];
        const QString head = headOf(key);
        std::optional<Entry> entry;
        // The kind and the list's item suffix are recorded before the value's type is checked, so
        // an item that is not a string still counts in the numbering check below.
        if (schema->lists.contains(head) || schema->maps.contains(head)) {
            shape.kind = schema->lists.contains(head) ? TextKind::listItem : TextKind::mapEntry;
            // For lists ["menu.items"], key "menu.items.0" records item "0".
            if (shape.kind == TextKind::listItem)
                listItems[head].append(key.mid(head.size() + 1));
            if (!value.is_string()) {
                add(issues, K::wrongKind, key, QStringLiteral("a list item or map entry is a plain text"));
                continue;
            }
        }
        if (value.is_string()) {
            Entry e;
            e.pieces.push_back({Piece::Type::literal, -1, qs(value.get<std::string>()), {}});
            entry = std::move(e);
        } else if (value.is_object() && value.contains("plural") && value["plural"].is_string()) {
            shape.kind = TextKind::plural;
            shape.names = {qs(value["plural"].get<std::string>())};
            const PieceRules rules{key, shape.names, kNone, schema->index, issues};
            entry = parsePlural(rules, value);
        } else if (value.is_object() && value.contains("text")) {
            QStringList links;
            // The first field present among params, taps and links decides the kind; the others
            // are ignored.
            const char *declaredField = value.contains("params")  ? "params"
                                        : value.contains("taps")  ? "taps"
                                        : value.contains("links") ? "links"
                                                                  : nullptr;
            const auto declared = declaredField ? stringList(value[declaredField]) : std::nullopt;
            if (!declared) {
                add(issues, K::badShape, key, QStringLiteral("declares no params, taps or links"));
                continue;
            }
            if (QSet<QString>(declared->begin(), declared->end()).size() != declared->size()) {
                add(issues, K::wrongParameter, key, QStringLiteral("declares a name twice"));
                continue;
            }
            const std::string_view field(declaredField);
            shape.kind = field == "params" ? TextKind::parameterised
                         : field == "taps" ? TextKind::rich
                                           : TextKind::linked;
            // The links stay local and are used only for the comparison below; a linked key's
            // shape keeps no names.
            if (field == "links")
                links = *declared;
            else
                shape.names = *declared;
            const PieceRules rules{key, shape.kind == TextKind::parameterised ? shape.names : kNone,
                                   shape.kind == TextKind::rich ? shape.names : kNone, schema->index, issues};
            if (auto pieces = parsePieces(rules, value["text"])) {
                Entry e;
                e.pieces = std::move(*pieces);
                if (shape.kind == TextKind::linked) {
                    // The distinct link targets in order of first use must equal the declared
                    // links exactly: a text reading b, then a, then b gives [b, a], so declaring
                    // [a, b] fails. Tap label keys are not counted here.
                    QStringList used;
                    for (const auto &p : e.pieces) {
                        if (p.type == Piece::Type::link && !used.contains(schema->keys[p.ref]))
                            used.append(schema->keys[p.ref]);
                    }
                    if (used != links) {
                        add(issues, K::badLink, key,
                            QStringLiteral("declares the links [%1] but reads [%2]")
                                .arg(links.join(u", "), used.join(u", ")));
                        continue;
                    }
                }
                entry = std::move(e);
            }
        } else {
            add(issues, K::badShape, key,
                QStringLiteral("English texts are a text or an object that declares its kind"));
            continue;
        }
        if (!entry)
            continue;
        // A plural text may leave its count out ("app", "apps"); other parameters and taps are there to be used.
        if (shape.kind == TextKind::parameterised || shape.kind == TextKind::rich) {
            const PieceRules rules{key, shape.kind == TextKind::rich ? kNone : shape.names,
                                   shape.kind == TextKind::rich ? shape.names : kNone, schema->index, issues};
            checkUsed(rules, *entry, shape.kind == TextKind::rich);
        }
        setConstant(*entry);
        data->entries[idx] = std::move(entry);
    }

    for (const QString &list : schema->lists) {
        const QStringList items = listItems.value(list);
        // Items must read "0", "1", … in file order: ["0","2"] fails at position 1, and a declared
        // list with no items fails too.
        bool numbered = !items.isEmpty();
        for (qsizetype i = 0; i < items.size(); ++i)
            numbered = numbered && items[i] == QString::number(i);
        if (!numbered)
            add(issues, K::badShape, list, QStringLiteral("the list's items are not numbered from 0 in order"));
    }

    std::vector<const Entry *> effective;
    for (const auto &e : data->entries)
        effective.push_back(e ? &*e : nullptr);
    // Dropping English entries leaves empty slots with no links, so no new circle can form and one
    // pass is enough.
    for (int k : linkCycles(effective)) {
        add(issues, K::linkCycle, schema->keys[k], QStringLiteral("its text reads itself through links"));
        data->entries[k].reset();
    }
    out.schema = std::move(schema);
    out.data = std::move(data);
    return out;
}

ParsedCatalogue parseLocale(const QByteArray &json, const Schema &english, const CatalogueData &englishData,
                            const QString &expectedLocale)
{
    // The present set is only needed by checkLocaleFile, so it is dropped here.
    return readLocale(json, english, englishData, expectedLocale).parsed;
}

std::vector<CatalogueIssue> checkLocaleFile(const QByteArray &json, const QString &expectedLocale)
{
    LocaleRead read = readLocale(json, englishSchema(), englishTexts(), expectedLocale);
    Issues issues = std::move(read.parsed.issues);
    // With an unreadable file only the parse issue is returned, not one missingKey for every key.
    if (read.parsed.data) {
        for (qsizetype k = 0; k < englishSchema().keys.size(); ++k) {
            if (!read.present.contains(int(k)))
                add(issues, K::missingKey, englishSchema().keys[k], QStringLiteral("the file has no text for it"));
        }
    }
    return issues;
}

const Schema &englishSchema()
{
    // Each accessor forces the one-time read of the embedded file.
    return *english().schema;
}

const CatalogueData &englishTexts()
{
    return *english().data;
}

const std::vector<CatalogueIssue> &englishIssues()
{
    return english().issues;
}

} // namespace wendrake::l10n
