#pragma once

#include "core/localization/app_locale.h"
#include "core/localization/plural_rules.h"
#include "core/localization/text_types.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <vector>

// The catalogue files as data: English fixes every key and its shape, a locale's file
// overrides texts key by key. Keys are addressed by their index in English order.
namespace wendrake::l10n {

struct Piece {
    enum class Type { literal, param, link, tap };
    Type type = Type::literal;
    // param: index into the key's parameter names; link: the key; tap: the label's key, or -1.
    int ref = -1;
    // literal: its text; tap: the literal label.
    QString text;
    // tap: the callback's name.
    QString name;
};

using Pieces = std::vector<Piece>;

struct Entry {
    Pieces pieces;
    bool plural = false;
    std::array<std::optional<Pieces>, kPluralFormCount> forms;
    // A text that is one literal is answered without joining.
    std::optional<QString> constant;
};

// The shape of a key, as English gives it.
struct KeyShape {
    TextKind kind = TextKind::text;
    // parameterised: its parameters; plural: its count parameter; rich: its taps.
    QStringList names;
};

struct Schema {
    QStringList keys;
    QHash<QString, int> index;
    std::vector<KeyShape> shapes;
    QStringList lists;
    QStringList maps;

    int indexOf(const QString &key) const { return index.value(key, -1); }
};

struct CatalogueData {
    // The "locale" of the file.
    QString locale;
    // By English key index; none where the file has no usable text.
    std::vector<std::optional<Entry>> entries;

    int count() const;
};

struct CatalogueIssue {
    enum class Kind {
        invalidJson,
        badShape,
        duplicateKey,
        unknownKey,
        missingKey,
        wrongKind,
        wrongParameter,
        badLink,
        linkCycle,
        wrongLocale,
    };
    Kind kind;
    QString key;
    QString detail;

    bool operator==(const CatalogueIssue &) const = default;
};

QString issueKindName(CatalogueIssue::Kind kind);
// One line for logs and test output: "wrongParameter [pages.logs.linesMatch]: ...".
QString describe(const CatalogueIssue &issue);

struct ParsedCatalogue {
    std::shared_ptr<const Schema> schema; // English only
    std::shared_ptr<const CatalogueData> data;
    std::vector<CatalogueIssue> issues;
};

// Reads an English file: its shapes and its texts. A key with a fault is left without an entry.
ParsedCatalogue parseEnglish(const QByteArray &json);
// Reads a locale's file against English. Faulty keys are left out, so English answers for them;
// missing keys are not issues here.
ParsedCatalogue parseLocale(const QByteArray &json, const Schema &english, const CatalogueData &englishTexts,
                            const QString &expectedLocale = {});

// Everything wrong with a locale file, missing keys included.
std::vector<CatalogueIssue> checkLocaleFile(const QByteArray &json, const QString &expectedLocale = {});

// The embedded English catalogue, read once.
const Schema &englishSchema();
const CatalogueData &englishTexts();
// Faults of the embedded English file (none in a sound build).
const std::vector<CatalogueIssue> &englishIssues();

} // namespace wendrake::l10n
