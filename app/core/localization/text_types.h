#pragma once

#include <QList>
#include <QString>

#include <utility>

namespace wendrake {

// What a catalogue key holds.
enum class TextKind {
    text,          // a constant
    parameterised, // named parameters in their text form
    plural,        // forms chosen by the count parameter
    rich,          // pieces, some of them tappable
    linked,        // joins the current text of other keys
    listItem,      // one item of a string list
    mapEntry,      // one entry of a string map
};

// One piece of a rich text; `tap` names the callback that makes it tappable, empty for plain text.
struct TextSpan {
    QString text;
    QString tap;
    bool operator==(const TextSpan &) const = default;
};

// A styled text without text of its own: its spans, in order.
struct RichText {
    QList<TextSpan> spans;

    QString plainText() const;
    // For a QML Text in StyledText format: tappable spans become links whose address is the tap's name.
    QString toHtml() const;
    bool operator==(const RichText &) const = default;
};

// A string map of the catalogue: entry keys and texts in catalogue order.
using TextMap = QList<std::pair<QString, QString>>;

} // namespace wendrake
