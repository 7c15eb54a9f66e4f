/*
 * Builds, recovers and presents profile failures. The factory functions wrap each case struct into
 * the ProfileFailure variant. fromError recovers a ProfileFailure that an Error holds directly or
 * as a thrown exception, and wraps anything else as unexpected. present turns each case into a
 * translated title and optional message, toString gives the log form, and qHash hashes that log
 * form.
 */
#include "features/profile/model/profile_failure.h"

#include "core/localization/translations.h"

#include <QHashFunctions>

namespace wendrake {

ProfileFailure ProfileFailure::unexpected(std::optional<Error> error, std::optional<QString> stackTrace)
{
    Unexpected u;
    // The error is kept behind a shared pointer to const, so copies of the failure share a single
    // Error.
    if (error)
        u.error = std::make_shared<const Error>(std::move(*error));
    u.stackTrace = std::move(stackTrace);
    return u;
}

ProfileFailure ProfileFailure::invalidConfig(std::optional<QString> message,
                                             std::optional<ConfigOptionFailure> configOptionFailure)
{
    // The leading {} fills the first aggregate element, ahead of the case's own fields.
    return InvalidConfig{{}, std::move(message), std::move(configOptionFailure)};
}

ProfileFailure ProfileFailure::download(DownloadProblem problem, std::optional<int> statusCode, QString detail)
{
    return Download{{}, problem, statusCode, std::move(detail)};
}

ProfileFailure ProfileFailure::cancelByUser(QString message)
{
    return CancelByUser{{}, std::move(message)};
}

ProfileFailure ProfileFailure::fromError(const Error &error, std::optional<QString> stackTrace)
{
    // A failure held directly is checked first, then one thrown inside an exception_ptr; a null
    // pointer or any other exception type falls through to unexpected, which keeps the original
    // error.
    if (const auto *own = error.as<ProfileFailure>())
        return *own;
    if (const auto *thrown = error.as<std::exception_ptr>(); thrown && *thrown) {
        try {
            // Rethrowing is the only way to learn the type of an exception_ptr; catch (...)
            // swallows every other type so that the function can fall through.
            std::rethrow_exception(*thrown);
        } catch (const ProfileFailure &own) {
            return own;
        } catch (...) {
        }
    }
    return unexpected(error, std::move(stackTrace));
}

PresentationPair ProfileFailure::present(const Translations &t) const
{
    struct Presenter {
        const Translations &t;
        PresentationPair operator()(const Unexpected &) const { return {t.errors.profiles.unexpected(), std::nullopt}; }
        PresentationPair operator()(const NotFound &) const { return {t.errors.profiles.notFound(), std::nullopt}; }
        PresentationPair operator()(const InvalidConfig &f) const
        {
            // A config option failure's own presentation replaces the generic one, and message is
            // not shown.
            if (f.configOptionFailure)
                return f.configOptionFailure->present(t);
            return {t.errors.profiles.invalidConfig(), f.message};
        }
        PresentationPair operator()(const Download &f) const
        {
            // The message is the why text, a blank line, the tips each prefixed with "• ", a blank
            // line, then the translated error-code label and the code (for a status problem with
            // 503, ": 503"), plus a details block only when detail is not empty.
            const DownloadProblemText text = f.problem.text(t, f.statusCode);
            QStringList tips;
            for (const QString &tip : text.tips)
                tips << QStringLiteral("• ") + tip;
            QString message = text.why + QStringLiteral("\n\n") + tips.join(u'\n') + QStringLiteral("\n\n") +
                              t.errors.download.errorCode() + QStringLiteral(": ") + f.problem.code(f.statusCode);
            if (!f.detail.isEmpty())
                message += QStringLiteral("\n\n") + t.errors.download.details() + QStringLiteral(":\n") + f.detail;
            return {text.title, message};
        }
        PresentationPair operator()(const CancelByUser &f) const
        {
            return {t.errors.profiles.canceledByUser(), f.message};
        }
    };
    return std::visit(Presenter{t}, m_value);
}

QString ProfileFailure::toString() const
{
    struct Text {
        QString operator()(const Unexpected &f) const
        {
            return QStringLiteral("ProfileFailure.unexpected(error: %1, stackTrace: %2)")
                .arg(textOrNull(f.error), textOrNull(f.stackTrace));
        }
        QString operator()(const NotFound &) const { return QStringLiteral("ProfileFailure.notFound()"); }
        QString operator()(const InvalidConfig &f) const
        {
            return QStringLiteral("ProfileFailure.invalidConfig(message: %1, configOptionFailure: %2)")
                .arg(textOrNull(f.message),
                     f.configOptionFailure ? f.configOptionFailure->toString() : QStringLiteral("null"));
        }
        QString operator()(const Download &f) const
        {
            return QStringLiteral("ProfileFailure.download(problem: %1, statusCode: %2, detail: %3)")
                .arg(f.problem.toString(), f.statusCode ? QString::number(*f.statusCode) : QStringLiteral("null"),
                     f.detail);
        }
        QString operator()(const CancelByUser &f) const
        {
            return QStringLiteral("ProfileFailure.cancelByUser(message: %1)").arg(f.message);
        }
    };
    return std::visit(Text{}, m_value);
}

size_t qHash(const ProfileFailure &failure, size_t seed)
{
    // Equal failures have equal text forms.
    return qHash(failure.toString(), seed);
}

} // namespace wendrake
