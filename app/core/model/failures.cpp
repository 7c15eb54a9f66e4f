/*
 * Out-of-line parts of Error and of failure comparison. The constructors wrap each value in a
 * shared model, equality tests identity and then the model's own comparison, and textOrNull writes
 * "null" for absent values in text forms.
 */
#include "core/model/failures.h"

#include "core/utils/error_text.h"

namespace wendrake {

Error::Error(QString text) : m_held(std::make_shared<Model<QString>>(std::move(text)))
{
}
Error::Error(grpc::Status status) : m_held(std::make_shared<Model<grpc::Status>>(std::move(status)))
{
}
Error::Error(std::exception_ptr exception) : m_held(std::make_shared<Model<std::exception_ptr>>(std::move(exception)))
{
}

QString Error::exceptionText(const std::exception_ptr &e)
{
    return errorText(e);
}

bool Error::operator==(const Error &other) const
{
    // Copies share their model and are equal without comparing; otherwise the held model's equals
    // decides, and it checks the type first.
    return m_held == other.m_held || m_held->equals(*other.m_held);
}

bool UnexpectedFailure::operator==(const UnexpectedFailure &other) const
{
    // Two absent errors count as equal; an absent one and a present one do not.
    const bool sameError = (!error && !other.error) || (error && other.error && *error == *other.error);
    return sameError && stackTrace == other.stackTrace;
}

QString textOrNull(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("null");
}

QString textOrNull(const std::shared_ptr<const Error> &error)
{
    return error ? error->toString() : QStringLiteral("null");
}

} // namespace wendrake
