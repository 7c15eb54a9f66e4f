#pragma once

#include <QString>

#include <grpcpp/support/status.h>

#include <concepts>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <typeinfo>
#include <variant>

namespace wendrake {

class Translations;

// What an alert or a toast shows of a failure: a short type and an optional detail.
struct PresentationPair {
    QString type;
    std::optional<QString> message;
    bool operator==(const PresentationPair &) const = default;
};

class Error;

// Capabilities a failure variant derives from (at most one). The error-report filter and
// the presenter read them through `Error`.
struct UnexpectedFailure {
    std::shared_ptr<const Error> error; // the thrown value; may be absent
    std::optional<QString> stackTrace;
    // The error compares deeply, not by pointer.
    bool operator==(const UnexpectedFailure &other) const;
};
struct ExpectedFailure {
    bool operator==(const ExpectedFailure &) const = default;
};
struct ExpectedMeasuredFailure {
    bool operator==(const ExpectedMeasuredFailure &) const = default;
};

// A failure family: a value that presents itself and has a text form.
template <typename T>
concept FailureLike = requires(const T &f, const Translations &t)
{
    {
        f.present(t)
        } -> std::same_as<PresentationPair>;
    {
        f.toString()
        } -> std::convertible_to<QString>;
};

enum class FailureKind { none, unexpected, expected, expectedMeasured };

// The kind of one variant alternative.
template <typename V> constexpr FailureKind failureKindOf()
{
    if constexpr (std::is_base_of_v<UnexpectedFailure, V>)
        return FailureKind::unexpected;
    else if constexpr (std::is_base_of_v<ExpectedMeasuredFailure, V>)
        return FailureKind::expectedMeasured;
    else if constexpr (std::is_base_of_v<ExpectedFailure, V>)
        return FailureKind::expected;
    else
        return FailureKind::none;
}

// Families wrap a std::variant and expose it as value(); these read the capability of the
// alternative it holds.
template <typename F>
requires requires(const F &f)
{
    f.value();
}
FailureKind failureKind(const F &family)
{
    return std::visit([](const auto &v) { return failureKindOf<std::decay_t<decltype(v)>>(); }, family.value());
}
template <typename F>
requires requires(const F &f)
{
    f.value();
}
const UnexpectedFailure *asUnexpected(const F &family)
{
    return std::visit(
        [](const auto &v) -> const UnexpectedFailure * {
            if constexpr (std::is_base_of_v<UnexpectedFailure, std::decay_t<decltype(v)>>)
                return &v;
            else
                return nullptr;
        },
        family.value());
}

// Any thrown or returned error, kept by value: a failure of some family, a gRPC status, a
// caught exception or a plain text. Copies share the held value.
class Error {
public:
    Error(QString text);
    Error(const char *text) : Error(QString::fromUtf8(text)) {}
    Error(grpc::Status status);
    Error(std::exception_ptr exception);
    template <typename T>
    requires(!std::same_as<std::decay_t<T>, Error> &&
             (FailureLike<std::decay_t<T>> || std::derived_from<std::decay_t<T>, std::exception>)) Error(T value)
        : m_held(std::make_shared<Model<std::decay_t<T>>>(std::move(value)))
    {
    }

    // The value's own text form: a failure's toString(), an exception's what(), a status's message.
    QString toString() const { return m_held->toString(); }

    template <typename T> const T *as() const
    {
        if (m_held->type() != typeid(T))
            return nullptr;
        return &static_cast<const Model<T> &>(*m_held).value;
    }

    // A failure's own presentation; none when the value is no failure.
    std::optional<PresentationPair> presentAsFailure(const Translations &t) const { return m_held->present(t); }
    FailureKind failureKind() const { return m_held->kind(); }
    const UnexpectedFailure *unexpected() const { return m_held->unexpected(); }
    const std::type_info &heldType() const { return m_held->type(); }

    // Same held type and equal values (texts and exceptions compare by their text form).
    bool operator==(const Error &other) const;

private:
    struct Concept {
        virtual ~Concept() = default;
        virtual const std::type_info &type() const = 0;
        virtual QString toString() const = 0;
        virtual std::optional<PresentationPair> present(const Translations &) const { return std::nullopt; }
        virtual FailureKind kind() const { return FailureKind::none; }
        virtual const UnexpectedFailure *unexpected() const { return nullptr; }
        virtual bool equals(const Concept &other) const { return toString() == other.toString(); }
    };
    template <typename T> struct Model final : Concept {
        explicit Model(T v) : value(std::move(v)) {}
        const std::type_info &type() const override { return typeid(T); }
        QString toString() const override
        {
            if constexpr (FailureLike<T>)
                return value.toString();
            else if constexpr (std::derived_from<T, std::exception>)
                return QString::fromUtf8(value.what());
            else if constexpr (std::same_as<T, grpc::Status>)
                return value.error_message().empty()
                           ? QStringLiteral("gRPC error (code: %1)").arg(static_cast<int>(value.error_code()))
                           : QString::fromStdString(value.error_message());
            else if constexpr (std::same_as<T, std::exception_ptr>)
                return exceptionText(value);
            else
                return value;
        }
        std::optional<PresentationPair> present(const Translations &t) const override
        {
            if constexpr (FailureLike<T>)
                return value.present(t);
            else
                return std::nullopt;
        }
        FailureKind kind() const override
        {
            if constexpr (requires { wendrake::failureKind(value); })
                return wendrake::failureKind(value);
            else
                return FailureKind::none;
        }
        const UnexpectedFailure *unexpected() const override
        {
            if constexpr (requires { asUnexpected(value); })
                return asUnexpected(value);
            else
                return nullptr;
        }
        bool equals(const Concept &other) const override
        {
            if (other.type() != typeid(T))
                return false;
            // Caught exceptions compare by what they say, not by identity.
            if constexpr (std::equality_comparable<T> && !std::same_as<T, std::exception_ptr>)
                return value == static_cast<const Model &>(other).value;
            else
                return toString() == other.toString();
        }
        T value;
    };
    static QString exceptionText(const std::exception_ptr &e);

    std::shared_ptr<const Concept> m_held;
};

// The text form of an optional value inside a failure's text form: "null" when absent.
QString textOrNull(const std::optional<QString> &text);
QString textOrNull(const std::shared_ptr<const Error> &error);

} // namespace wendrake
