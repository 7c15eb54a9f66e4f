#pragma once

#include "core/model/enum_traits.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <google/protobuf/generated_enum_reflection.h>

#include <functional>
#include <optional>
#include <type_traits>

namespace wendrake {

class Translations;

// A check of an entered text: its message when the text is refused, none when it passes.
using TextValidator = std::function<std::optional<QString>(const QString &)>;

// A validator that refuses, with `message`, every text that `test` does not accept.
TextValidator validWhen(std::function<bool(const QString &)> test, QString message);

// The text dialog's check: an empty text cannot be used; otherwise the caller's validator decides.
std::optional<QString> settingTextError(const QString &text, const TextValidator &validator, const Translations &t);

// The completion field's offers for the typed text: the possible texts that contain it (ignoring
// case); when fewer than two do, the typed text followed by every possible text other than it.
QStringList inputSuggestions(const QString &typed, const QStringList &possible);

// The country code a label ends with in parentheses ("Austria (at)" gives "at"), or none.
std::optional<QString> countryCodeOfTitle(const QString &title);

// A value's text form, as the setting dialogs label and match values by it: text as it is,
// numbers as digits, enumerations as "Type.value", core enumerations by their name.
template <typename T> QString textForm(const T &value)
{
    if constexpr (std::is_same_v<T, QString>)
        return value;
    else if constexpr (std::is_same_v<T, bool>)
        return value ? QStringLiteral("true") : QStringLiteral("false");
    else if constexpr (std::is_arithmetic_v<T>)
        return QString::number(value);
    else if constexpr (NamedEnum<T>)
        return enumText(value);
    else if constexpr (google::protobuf::is_proto_enum<T>::value)
        return QString::fromStdString(google::protobuf::GetEnumDescriptor<T>()->FindValueByNumber(value)
                                          ? google::protobuf::GetEnumDescriptor<T>()->FindValueByNumber(value)->name()
                                          : std::to_string(static_cast<int>(value)));
    else
        return QVariant::fromValue(value).toString();
}

} // namespace wendrake
