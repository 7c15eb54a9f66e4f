#pragma once

#include <QString>

#include <optional>

namespace wendrake {

enum class HttpErrorKind {
    connectionTimeout,
    sendTimeout,
    receiveTimeout,
    badCertificate,
    badResponse,
    connectionError,
    cancel,
    // The request could not be made at all (malformed URL, unwritable file).
    invalidRequest,
};

QString httpErrorKindName(HttpErrorKind kind);

// The one error type of the HTTP client. Its message never carries a URL's credentials
// or the local proxy's password.
struct HttpError {
    HttpErrorKind kind = HttpErrorKind::connectionError;
    // The server's status, when it answered.
    std::optional<int> statusCode;
    QString message;

    bool operator==(const HttpError &) const = default;
    QString toString() const;
};

} // namespace wendrake

#include <stdexcept>

namespace wendrake {

// The HTTP client's error as a thrown value, so that it can travel inside `Error`.
class HttpException : public std::runtime_error {
public:
    explicit HttpException(HttpError error)
        : std::runtime_error(error.toString().toStdString()), m_error(std::move(error))
    {
    }
    const HttpError &error() const { return m_error; }

private:
    HttpError m_error;
};

} // namespace wendrake
