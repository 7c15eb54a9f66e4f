/*
 * Reads a key from a PreferencesStore by passing it through Kind<S>::load into the stored form,
 * then through mapFrom and the validator into T, falling back to the default at each failure.
 * Writing goes the other way: mapTo, then the validator, then Kind<S>::store, then an awaited set.
 * When store gives none, the write removes the key instead. write, writeRaw and remove are static
 * coroutines that take the entry by value, so each task holds its own copy across its awaits. For
 * secret entries, mapping error texts and exception texts are replaced by one fixed text.
 */
#pragma once

// PreferencesEntry<T, S>: one typed key of the preferences store.
//
// T is the type the program works with, S the stored form (QString, bool, int, qint64, double,
// QStringList, or std::optional of one of them, where none removes the key). Without a mapping
// S is T. A list of texts is stored as one text joined with ";" and split again on reading.
// Whatever cannot be read (absent, another kind, a failing mapping, refused by the validator)
// reads as the default. An entry with the secret mark never puts its value into a log line.

#include "core/preferences/preferences_store.h"

#include <QDebug>
#include <QLocale>

#include <concepts>
#include <expected>
#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace wendrake {

namespace preferences_detail {

// The entry's logger is "infra.PreferencesEntry".
void warn(const QString &message);
void debug(const QString &message);
QString demangledTypeName(const char *mangled);
QString realText(double value);
// The text that replaces a mapping's error text for a secret entry.
QString hiddenErrorText();

// Lets valueText unwrap an optional and print a missing value as null.
template <typename T> struct IsOptional : std::false_type {
};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type {
};

template <typename T> QString typeName()
{
    return demangledTypeName(typeid(T).name());
}

// A value as a log line shows it.
template <typename T> QString valueText(const T &value)
{
    // The branches are tried in order, and the order matters. bool is integral, so it is tested
    // before the integral branch and prints true or false rather than 1 or 0. A present optional
    // unwraps and recurses.
    if constexpr (IsOptional<T>::value) {
        return value ? valueText(*value) : QStringLiteral("null");
    } else if constexpr (std::is_same_v<T, QString>) {
        return value;
    } else if constexpr (std::is_same_v<T, bool>) {
        return value ? QStringLiteral("true") : QStringLiteral("false");
    } else if constexpr (std::is_integral_v<T>) {
        return QString::number(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        return realText(value);
    } else if constexpr (std::is_same_v<T, QStringList>) {
        // A list holding a and b shows as [a, b].
        return QStringLiteral("[") + value.join(QStringLiteral(", ")) + QStringLiteral("]");
    } else if constexpr (requires(QDebug d, const T &v) { d << v; }) {
        QString text;
        QDebug(&text).noquote().nospace() << value;
        return text;
    } else {
        return QStringLiteral("<value>");
    }
}

// How a stored form maps to the store's kinds.
template <typename S> struct Kind;

template <> struct Kind<QString> {
    static std::optional<PreferenceValue> store(const QString &v) { return v; }
    static std::expected<QString, QString> load(const PreferenceValue &v);
};
template <> struct Kind<bool> {
    static std::optional<PreferenceValue> store(bool v) { return v; }
    static std::expected<bool, QString> load(const PreferenceValue &v);
};
template <> struct Kind<qint64> {
    static std::optional<PreferenceValue> store(qint64 v) { return v; }
    static std::expected<qint64, QString> load(const PreferenceValue &v);
};
template <> struct Kind<int> {
    // The store has only one integer kind, so an int widens to qint64 when stored.
    static std::optional<PreferenceValue> store(int v) { return qint64(v); }
    static std::expected<int, QString> load(const PreferenceValue &v);
};
template <> struct Kind<double> {
    static std::optional<PreferenceValue> store(double v) { return v; }
    static std::expected<double, QString> load(const PreferenceValue &v);
};
// Joined with ";": there is no escaping, an element holding ";" comes back as two.
template <> struct Kind<QStringList> {
    static std::optional<PreferenceValue> store(const QStringList &v) { return v.join(u';'); }
    static std::expected<QStringList, QString> load(const PreferenceValue &v);
};
// Storing none yields no value, which the write turns into removing the key. A present value loads
// as a filled optional. An absent key never reaches load, because read returns the default first.
template <typename X> struct Kind<std::optional<X>> {
    static std::optional<PreferenceValue> store(const std::optional<X> &v)
    {
        if (!v)
            return std::nullopt;
        return Kind<X>::store(*v);
    }
    static std::expected<std::optional<X>, QString> load(const PreferenceValue &v)
    {
        auto inner = Kind<X>::load(v);
        if (!inner)
            return std::unexpected(inner.error());
        return std::optional<X>(std::move(*inner));
    }
};

} // namespace preferences_detail

// A stored form is any type whose Kind specialisation offers both store and load. Any other type
// fails at compile time.
template <typename S>
concept PreferenceStoredForm = requires(const S &s, const PreferenceValue &v)
{
    preferences_detail::Kind<S>::store(s);
    preferences_detail::Kind<S>::load(v);
};

template <typename T, PreferenceStoredForm S = T> class PreferencesEntry {
public:
    using MapFrom = std::function<std::expected<T, QString>(const S &)>;
    using MapTo = std::function<S(const T &)>;
    using Validator = std::function<bool(const T &)>;

    // When T and S differ, the entry needs both directions, so a missing mapping throws
    // std::invalid_argument at construction instead of failing on first use. When T and S are the
    // same, missing mappings mean the value passes through unchanged.
    PreferencesEntry(PreferencesStore store, QString key, T defaultValue, MapFrom mapFrom = {}, MapTo mapTo = {},
                     Validator validator = {}, bool secret = false)
        : m_store(std::move(store)), m_key(std::move(key)), m_default(std::move(defaultValue)),
          m_mapFrom(std::move(mapFrom)), m_mapTo(std::move(mapTo)), m_validator(std::move(validator)), m_secret(secret)
    {
        if constexpr (!std::is_same_v<T, S>) {
            if (!m_mapFrom || !m_mapTo)
                throw std::invalid_argument("a preference stored in another form needs both mappings");
        }
    }

    const QString &key() const { return m_key; }
    const T &defaultValue() const { return m_default; }
    bool secret() const { return m_secret; }
    const PreferencesStore &store() const { return m_store; }

    // An absent key or a value the validator refuses returns the default without a log line. A
    // value that cannot be decoded, or a validator that throws, is logged as a warning first.
    T read() const
    {
        const auto stored = m_store.get(m_key);
        if (!stored)
            return m_default;
        auto value = decode(*stored);
        if (!value) {
            logWarning(QStringLiteral("error getting preference[%1]: %2").arg(m_key, value.error()));
            return m_default;
        }
        try {
            // The validator runs on every read, so a stored value it refuses reads as the default
            // even though it decoded.
            if (m_validator && !m_validator(*value))
                return m_default;
        } catch (const std::exception &e) {
            logWarning(QStringLiteral("error getting preference[%1]: %2").arg(m_key, safeText(e.what())));
            return m_default;
        }
        return std::move(*value);
    }

    // True when the store took the value.
    QCoro::Task<bool> write(T value) const { return writeEntry(*this, std::move(value)); }
    // The value written, or none when the write failed.
    QCoro::Task<std::optional<T>> writeRaw(S stored) const { return writeRawEntry(*this, std::move(stored)); }
    QCoro::Task<void> remove() const { return removeEntry(*this); }

private:
    // Works in two stages: Kind<S>::load checks the stored kind, then mapFrom turns the form into
    // T.
    std::expected<T, QString> decode(const PreferenceValue &stored) const
    {
        auto form = preferences_detail::Kind<S>::load(stored);
        if (!form)
            return std::unexpected(form.error());
        return mapFrom(std::move(*form));
    }

    // With no mapping and T equal to S, the form is the value. For secret entries, a mapping's
    // error text and any exception text are hidden, because the message ends up in a warning.
    std::expected<T, QString> mapFrom(S form) const
    {
        if constexpr (std::is_same_v<T, S>) {
            if (!m_mapFrom)
                return form;
        }
        try {
            auto value = m_mapFrom(form);
            if (!value)
                return std::unexpected(m_secret ? preferences_detail::hiddenErrorText() : value.error());
            return value;
        } catch (const std::exception &e) {
            return std::unexpected(safeText(e.what()));
        }
    }

    S mapTo(const T &value) const
    {
        if constexpr (std::is_same_v<T, S>) {
            if (!m_mapTo)
                return value;
        }
        return m_mapTo(value);
    }

    QString safeText(const char *what) const
    {
        return m_secret ? preferences_detail::hiddenErrorText() : QString::fromUtf8(what);
    }

    void logWarning(const QString &message) const;
    void logDebug(const QString &message) const;

    // Both the entry and the value are parameters by value, so the coroutine frame keeps its own
    // copies across the awaited store call. The value is mapped before the validator runs so that
    // the debug line can show the stored form. An exception from the mapping or the validator ends
    // the write with false and a warning. Example: writing none to windowPosition maps to none,
    // Kind stores none, and the key is removed.
    static QCoro::Task<bool> writeEntry(PreferencesEntry self, T value)
    {
        const QString type = preferences_detail::typeName<T>();
        std::optional<S> form;
        try {
            form = self.mapTo(value);
        } catch (const std::exception &e) {
            self.logWarning(
                QStringLiteral("error updating preference[%1]: %2").arg(self.m_key, self.safeText(e.what())));
            co_return false;
        }
        if (self.m_secret)
            self.logDebug(QStringLiteral("updating preference [%1](%2)").arg(self.m_key, type));
        else
            self.logDebug(QStringLiteral("updating preference [%1](%2) to [%3]")
                              .arg(self.m_key, type, preferences_detail::valueText(*form)));
        try {
            if (self.m_validator && !self.m_validator(value)) {
                if (self.m_secret)
                    self.logWarning(QStringLiteral("invalid value for preference [%1](%2)").arg(self.m_key, type));
                else
                    self.logWarning(QStringLiteral("invalid value [%1] for preference [%2](%3)")
                                        .arg(preferences_detail::valueText(value), self.m_key, type));
                co_return false;
            }
        } catch (const std::exception &e) {
            self.logWarning(
                QStringLiteral("error updating preference[%1]: %2").arg(self.m_key, self.safeText(e.what())));
            co_return false;
        }
        const auto stored = preferences_detail::Kind<S>::store(*form);
        // One awaited call per statement: g++ 12 destroys the result of an awaited call inside a
        // conditional expression twice.
        std::expected<void, QString> result;
        // A form that stores as none removes the key instead of setting it.
        if (stored)
            result = co_await self.m_store.set(self.m_key, *stored);
        else
            result = co_await self.m_store.remove(self.m_key);
        if (!result) {
            self.logWarning(QStringLiteral("error updating preference[%1]: %2").arg(self.m_key, result.error()));
            co_return false;
        }
        co_return true;
    }

    // Turns a stored form into T with mapFrom, then writes that value with write, so the store
    // ends up holding mapTo of it. For windowSize, the raw "868,668" becomes a QSizeF, is stored
    // as "868.0,668.0", and the QSizeF is returned. A failing mapping or a failing write gives
    // none.
    static QCoro::Task<std::optional<T>> writeRawEntry(PreferencesEntry self, S stored)
    {
        auto value = self.mapFrom(std::move(stored));
        if (!value) {
            self.logWarning(QStringLiteral("error updating preference[%1]: %2").arg(self.m_key, value.error()));
            co_return std::nullopt;
        }
        if (!co_await self.write(*value))
            co_return std::nullopt;
        co_return std::move(*value);
    }

    // A failed removal is only logged, and the returned task carries no result.
    static QCoro::Task<void> removeEntry(PreferencesEntry self)
    {
        const auto result = co_await self.m_store.remove(self.m_key);
        if (!result)
            self.logWarning(QStringLiteral("error removing preference[%1]: %2").arg(self.m_key, result.error()));
    }

    PreferencesStore m_store;
    QString m_key;
    // Read returns this whenever the stored value is absent or unusable.
    T m_default;
    MapFrom m_mapFrom;
    MapTo m_mapTo;
    Validator m_validator;
    // Keeps values out of debug and warning lines and replaces error texts with hiddenErrorText.
    bool m_secret;
};

// Both log methods forward to the preferences_detail functions, so every entry type writes to the
// one PreferencesEntry logger.
template <typename T, PreferenceStoredForm S> void PreferencesEntry<T, S>::logWarning(const QString &message) const
{
    preferences_detail::warn(message);
}

template <typename T, PreferenceStoredForm S> void PreferencesEntry<T, S>::logDebug(const QString &message) const
{
    preferences_detail::debug(message);
}

} // namespace wendrake
