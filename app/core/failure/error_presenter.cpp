/*
 * Turns any Error into user texts. errorToPair produces a type line and an optional detail;
 * presentShortError keeps the type for toasts, and presentError joins both into an alert body.
 * errorToPair peels layers recursively in a fixed order: gRPC status, then the inner error of an
 * unexpected failure, then the failure's own presentation, then HTTP client errors, ending at the
 * generic unexpected text. An ErrorPresenter instance binds translations, a toast controller held
 * by QPointer and an alert callback for its two show methods.
 */
#include "core/failure/error_presenter.h"

#include "core/http_client/http_error.h"
#include "core/localization/translations.h"
#include "core/logger/logger.h"
#include "core/notification/in_app_notification_controller.h"
#include "quorvelcore/grpc_call.h"

namespace wendrake {

ErrorPresenter::ErrorPresenter(const Translations &t, InAppNotificationController *toasts, AlertCallback alert)
    : m_t(t), m_toasts(toasts), m_alert(std::move(alert))
{
}

PresentationPair HttpExceptionPresenter::present(const HttpError &error, const Translations &t)
{
    // An empty message becomes no detail, so the alert gets no empty second line.
    const auto message = error.message.isEmpty() ? std::nullopt : std::optional<QString>(error.message);
    switch (error.kind) {
    case HttpErrorKind::connectionTimeout:
    case HttpErrorKind::sendTimeout:
    case HttpErrorKind::receiveTimeout:
        // All three timeouts share one text and drop the detail.
        return {t.errors.connection.timeout(), std::nullopt};
    case HttpErrorKind::badCertificate:
        return {t.errors.connection.badCertificate(), message};
    case HttpErrorKind::badResponse:
        return {t.errors.connection.badResponse(), message};
    case HttpErrorKind::connectionError:
        return {t.errors.connection.connectionError(), message};
    case HttpErrorKind::cancel:
    case HttpErrorKind::invalidRequest:
        // Cancel and invalid request fall through to the generic unexpected text, keeping the
        // detail.
        break;
    }
    return {t.errors.connection.unexpected(), message};
}

namespace {

// The HTTP client's error, held directly or thrown.
std::optional<HttpError> httpErrorOf(const Error &error)
{
    if (const auto *http = error.as<HttpException>())
        return http->error();
    // Rethrowing is the only way to test the dynamic type behind an exception_ptr; any other
    // exception is swallowed, so the lookup simply yields none.
    if (const auto *thrown = error.as<std::exception_ptr>(); thrown && *thrown) {
        try {
            std::rethrow_exception(*thrown);
        } catch (const HttpException &e) {
            return e.error();
        } catch (...) {
        }
    }
    return std::nullopt;
}

// A status held as itself, as the client's exception, or thrown as that exception.
std::optional<grpc::Status> grpcStatusOf(const Error &error)
{
    if (const auto *status = error.as<grpc::Status>())
        return *status;
    if (const auto *grpcError = error.as<GrpcError>())
        return grpcError->status();
    if (const auto *thrown = error.as<std::exception_ptr>(); thrown && *thrown) {
        try {
            std::rethrow_exception(*thrown);
        } catch (const GrpcError &e) {
            return e.status();
        } catch (...) {
        }
    }
    return std::nullopt;
}

} // namespace

PresentationPair ErrorPresenter::errorToPair(const Translations &t, const Error &error)
{
    // A status with a message is presented again as an Error built from that text; a status with
    // an empty message falls through to the later checks.
    if (const auto status = grpcStatusOf(error); status && !status->error_message().empty())
        return errorToPair(t, Error(QString::fromStdString(status->error_message())));
    // Recursion reaches the innermost error of nested unexpected failures.
    if (const auto *unexpected = error.unexpected(); unexpected && unexpected->error)
        return errorToPair(t, *unexpected->error);
    if (auto own = error.presentAsFailure(t))
        return *own;
    if (auto http = httpErrorOf(error))
        return HttpExceptionPresenter::present(*http, t);
    return {t.errors.unexpected(), error.toString()};
}

QString ErrorPresenter::presentShortError(const Translations &t, const Error &error)
{
    return errorToPair(t, error).type;
}

AlertPresentation ErrorPresenter::presentError(const Translations &t, const Error &error, std::optional<QString> action)
{
    const auto pair = errorToPair(t, error);
    QString body = pair.type;
    // Example: type "Connection error" with message "refused" gives the body "Connection
    // error\nrefused"; without a message the body is the type alone.
    if (pair.message)
        body += QLatin1Char('\n') + *pair.message;
    return {std::move(action), body};
}

void ErrorPresenter::showErrorToast(const Error &error) const
{
    // The QPointer becomes null once the controller is destroyed, so a late error is only logged.
    if (!m_toasts) {
        appLogger(QStringLiteral("ErrorPresenter")).warning(QStringLiteral("no toast controller for an error toast"));
        return;
    }
    m_toasts->showErrorToast(presentShortError(m_t, error));
}

void ErrorPresenter::showErrorAlert(const Error &error, std::optional<QString> action) const
{
    // Without a callback the alert is dropped without a trace.
    if (m_alert)
        m_alert(presentError(m_t, error, std::move(action)));
}

} // namespace wendrake
