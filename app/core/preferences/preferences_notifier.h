#pragma once

// PreferencesNotifier<T, S>: the state holder of one preference.
//
//   inline const auto introCompletedProvider = PreferencesNotifier<bool>::create("intro_completed", false);
//   inline const auto lanPasswordProvider = PreferencesNotifier<QString>::create("lan_password", "", {.secret = true});
//
//   auto pref = container.read(introCompletedProvider);   // std::shared_ptr<PreferencesNotifier<bool>>
//   pref->state();                                        // the value, read from the store when built
//   co_await pref->update(true);                          // written first; the state follows only on success
//   co_await pref->reset();                               // key removed, provider rebuilt with its default
//
// QML binds to the property "value" (a QVariant) and calls updateValue() and resetValue().
// Building a preference before sharedPreferencesProvider has opened the store is a programming
// error (std::logic_error).

#include "core/preferences/preferences_entry.h"
#include "core/provider/provider.h"

#include <QVariant>
#include <QVariantList>

#include <optional>
#include <vector>

namespace wendrake {

template <typename T, PreferenceStoredForm S = T> struct PreferencesOptions {
    // A default that depends on other state; none falls back to the declared default.
    std::function<std::optional<T>(Ref &)> defaultValueFunction = {};
    typename PreferencesEntry<T, S>::MapFrom mapFrom = {};
    typename PreferencesEntry<T, S>::MapTo mapTo = {};
    // What the settings screens offer as choices.
    std::optional<std::vector<T>> possibleValues = {};
    typename PreferencesEntry<T, S>::Validator validator = {};
    bool secret = false;
};

class PreferencesNotifierBase : public Notifier {
    Q_OBJECT
    Q_PROPERTY(QVariant value READ variantValue NOTIFY stateChanged)
    Q_PROPERTY(QString key READ key CONSTANT)
    Q_PROPERTY(QVariantList possibleValues READ variantPossibleValues CONSTANT)
public:
    virtual QString key() const = 0;
    virtual QVariant variantValue() const = 0;
    virtual QVariantList variantPossibleValues() const = 0;

    // A value that does not convert to the preference's type is ignored, with a warning.
    Q_INVOKABLE void updateValue(const QVariant &value) { startUpdate(value); }
    Q_INVOKABLE void resetValue() { startReset(); }

protected:
    virtual void startUpdate(const QVariant &value) = 0;
    virtual void startReset() = 0;
    void warnNotConverted() const;
};

namespace preferences_detail {

template <typename T> QVariant toVariant(const T &value)
{
    if constexpr (IsOptional<T>::value)
        return value ? toVariant(*value) : QVariant();
    else
        return QVariant::fromValue(value);
}

template <typename T> std::optional<T> fromVariant(const QVariant &variant)
{
    if constexpr (IsOptional<T>::value) {
        // Built in place: g++ 12 warns of an uninitialised value when T() of an enumeration is returned.
        std::optional<T> out;
        if (variant.isNull()) {
            out.emplace();
            return out;
        }
        auto inner = fromVariant<typename T::value_type>(variant);
        if (inner)
            out.emplace(std::move(*inner));
        return out;
    } else {
        if (!variant.canConvert<T>())
            return std::nullopt;
        return variant.value<T>();
    }
}

} // namespace preferences_detail

template <typename T, PreferenceStoredForm S = T> class PreferencesNotifier : public PreferencesNotifierBase {
public:
    using Entry = PreferencesEntry<T, S>;
    using Pointer = std::shared_ptr<PreferencesNotifier>;
    using Options = PreferencesOptions<T, S>;

    // Kept alive: once built, the notifier lives as long as the container.
    static Provider<Pointer> create(QString key, T defaultValue, Options options = {})
    {
        return Provider<Pointer>(
            QStringLiteral("preference:") + key, Lifetime::keepAlive,
            [key, defaultValue, options](Ref &ref) { return build(ref, key, defaultValue, options); });
    }
    // Dropped when nothing watches it; built again, reading the store again, when watched anew.
    static Provider<Pointer> createAutoDispose(QString key, T defaultValue, Options options = {})
    {
        return Provider<Pointer>(
            QStringLiteral("preference:") + key, Lifetime::autoDispose,
            [key, defaultValue, options](Ref &ref) { return build(ref, key, defaultValue, options); });
    }

    PreferencesNotifier(Entry entry, Ref ref, std::optional<std::vector<T>> possibleValues)
        : m_entry(std::move(entry)), m_ref(std::move(ref)), m_possibleValues(std::move(possibleValues)),
          m_state(m_entry.read())
    {
    }

    const T &state() const { return m_state; }
    const Entry &entry() const { return m_entry; }
    const std::optional<std::vector<T>> &possibleValues() const { return m_possibleValues; }

    QCoro::Task<void> update(T value)
    {
        return updateState(QPointer<PreferencesNotifier>(this), m_entry, std::move(value));
    }
    QCoro::Task<void> updateRaw(S stored)
    {
        return updateStateRaw(QPointer<PreferencesNotifier>(this), m_entry, std::move(stored));
    }
    // Removes the key whatever the outcome and builds the provider again.
    QCoro::Task<void> reset() { return resetState(m_entry, m_ref); }

    QString key() const override { return m_entry.key(); }
    QVariant variantValue() const override { return preferences_detail::toVariant(m_state); }
    QVariantList variantPossibleValues() const override
    {
        QVariantList out;
        if (m_possibleValues)
            for (const T &v : *m_possibleValues)
                out.append(preferences_detail::toVariant(v));
        return out;
    }

protected:
    void startUpdate(const QVariant &value) override
    {
        auto converted = preferences_detail::fromVariant<T>(value);
        if (!converted) {
            warnNotConverted();
            return;
        }
        update(std::move(*converted));
    }
    void startReset() override { reset(); }

private:
    static Pointer build(Ref &ref, const QString &key, const T &declaredDefault, const Options &options)
    {
        const auto store = ref.watch(sharedPreferencesProvider);
        if (!store.hasValue())
            throw std::logic_error("preference [" + key.toStdString() + "] read before the store was opened");
        T defaultValue = declaredDefault;
        if (options.defaultValueFunction)
            if (auto computed = options.defaultValueFunction(ref))
                defaultValue = std::move(*computed);
        Entry entry(*store.value(), key, std::move(defaultValue), options.mapFrom, options.mapTo, options.validator,
                    options.secret);
        return makeNotifier<PreferencesNotifier>(std::move(entry), ref, options.possibleValues);
    }

    void setState(T value)
    {
        if constexpr (std::equality_comparable<T>) {
            if (m_state == value)
                return;
        }
        m_state = std::move(value);
        emit stateChanged();
    }

    static QCoro::Task<void> updateState(QPointer<PreferencesNotifier> self, Entry entry, T value)
    {
        const bool written = co_await entry.write(value);
        if (written && self)
            self->setState(std::move(value));
    }

    static QCoro::Task<void> updateStateRaw(QPointer<PreferencesNotifier> self, Entry entry, S stored)
    {
        auto written = co_await entry.writeRaw(std::move(stored));
        if (written && self)
            self->setState(std::move(*written));
    }

    static QCoro::Task<void> resetState(Entry entry, Ref ref)
    {
        co_await entry.remove();
        ref.invalidateSelf();
    }

    Entry m_entry;
    Ref m_ref;
    std::optional<std::vector<T>> m_possibleValues;
    T m_state;
};

template <typename T, PreferenceStoredForm S = T>
using PreferencesProvider = Provider<std::shared_ptr<PreferencesNotifier<T, S>>>;

} // namespace wendrake
