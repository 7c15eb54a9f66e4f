#pragma once

#include "core/model/failures.h"

#include <QPointer>

#include <functional>
#include <optional>

namespace wendrake {

class InAppNotificationController;
struct HttpError;

// The texts of an error of the HTTP client, by its kind.
struct HttpExceptionPresenter {
    static PresentationPair present(const HttpError &error, const Translations &t);
};

// What an alert shows: a title (absent: the body stands alone) and the body.
struct AlertPresentation {
    std::optional<QString> type;
    QString message;
    bool operator==(const AlertPresentation &) const = default;
};

// The one way failures reach the user.
class ErrorPresenter {
public:
    // The dialog service's custom alert.
    using AlertCallback = std::function<void(const AlertPresentation &)>;

    ErrorPresenter(const Translations &t, InAppNotificationController *toasts, AlertCallback alert);

    // Unwraps gRPC statuses with a message and unexpected failures with an inner error, then
    // asks a failure to present itself; anything else is "unexpected" with its text form.
    static PresentationPair errorToPair(const Translations &t, const Error &error);
    static QString presentShortError(const Translations &t, const Error &error);
    static AlertPresentation presentError(const Translations &t, const Error &error,
                                          std::optional<QString> action = std::nullopt);

    // An error toast with the short text.
    void showErrorToast(const Error &error) const;
    // The alert with the action as title and the error's type and detail as body.
    void showErrorAlert(const Error &error, std::optional<QString> action = std::nullopt) const;

private:
    const Translations &m_t;
    QPointer<InAppNotificationController> m_toasts;
    AlertCallback m_alert;
};

} // namespace wendrake
