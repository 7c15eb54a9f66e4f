#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>

namespace wendrake {

// Specialised per enumeration: `typeName`, the value `names` in declaration order and, for
// enumerations that carry a fixed key text, the `keys`. Enumerators run from 0 without gaps.
template <typename E> struct EnumTraits;

template <typename E>
concept NamedEnum = std::is_enum_v<E> && requires
{
    EnumTraits<E>::typeName;
    EnumTraits<E>::names;
};

template <typename E>
concept KeyedEnum = NamedEnum<E> && requires
{
    EnumTraits<E>::keys;
} &&(EnumTraits<E>::keys.size() == EnumTraits<E>::names.size());

namespace enumdetail {
inline QString toQString(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

template <typename E, std::size_t N>
std::optional<E> find(const std::array<std::string_view, N> &texts, QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    const std::string_view wanted(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    for (std::size_t i = 0; i < N; ++i) {
        if (texts[i] == wanted)
            return static_cast<E>(i);
    }
    return std::nullopt;
}

template <typename E, std::size_t N> std::string_view at(const std::array<std::string_view, N> &texts, E value)
{
    // A value cast from an outside number may lie beyond the table.
    const auto i = static_cast<std::size_t>(value);
    return i < N ? texts[i] : std::string_view{};
}
} // namespace enumdetail

template <NamedEnum E> constexpr std::size_t enumCount()
{
    return EnumTraits<E>::names.size();
}

template <NamedEnum E> constexpr std::array<E, enumCount<E>()> enumValues()
{
    std::array<E, enumCount<E>()> values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<E>(i);
    return values;
}

template <NamedEnum E> constexpr int enumIndex(E value)
{
    return static_cast<int>(value);
}

template <NamedEnum E> QString enumName(E value)
{
    return enumdetail::toQString(enumdetail::at(EnumTraits<E>::names, value));
}

// The text form: "ServiceMode.tun".
template <NamedEnum E> QString enumText(E value)
{
    return enumdetail::toQString(EnumTraits<E>::typeName) + QLatin1Char('.') + enumName(value);
}

template <NamedEnum E> std::optional<E> enumFromName(QStringView name)
{
    return enumdetail::find<E>(EnumTraits<E>::names, name);
}

template <KeyedEnum E> QString enumKey(E value)
{
    return enumdetail::toQString(enumdetail::at(EnumTraits<E>::keys, value));
}

// First value in declaration order whose key equals the text.
template <KeyedEnum E> std::optional<E> enumFromKey(QStringView key)
{
    return enumdetail::find<E>(EnumTraits<E>::keys, key);
}

// The text in the core's document: the key where the enumeration has one, else the name.
template <NamedEnum E> QString enumJsonText(E value)
{
    if constexpr (KeyedEnum<E>)
        return enumKey(value);
    else
        return enumName(value);
}

template <NamedEnum E> std::optional<E> enumFromJsonText(QStringView text)
{
    if constexpr (KeyedEnum<E>)
        return enumFromKey<E>(text);
    else
        return enumFromName<E>(text);
}

// "a, b, c": every JSON text in declaration order, as error texts list them.
template <NamedEnum E> QString enumSupportedValues()
{
    QStringList texts;
    for (E value : enumValues<E>())
        texts << enumJsonText(value);
    return texts.join(QStringLiteral(", "));
}

} // namespace wendrake
