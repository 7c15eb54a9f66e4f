#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <span>
#include <variant>

namespace qcore {
class FetchUrlResponse;
}

namespace wendrake {

class Translations;
struct HttpError;

enum class DownloadProblemSide { provider, subscription, network, unknown };

QString present(DownloadProblemSide side, const Translations &t);

// ---- what a failed HTTP request is made of, as the classification reads it ----

struct OsError {
    QString message;
    int errorCode = 0;
    bool operator==(const OsError &) const = default;
};
struct SocketError {
    QString message;
    std::optional<OsError> osError;
    bool operator==(const SocketError &) const = default;
};
// A TLS failure; certificate and handshake are its two sub-types.
struct TlsError {
    enum class Type { general, certificate, handshake };
    Type type = Type::general;
    QString message;
    std::optional<OsError> osError;
    QString typeName() const;
    bool operator==(const TlsError &) const = default;
};
// Any other underlying error: only its text form is known.
struct OtherError {
    QString text;
    bool operator==(const OtherError &) const = default;
};
using HttpUnderlyingError = std::variant<OsError, SocketError, TlsError, OtherError>;
QString textOf(const HttpUnderlyingError &error);

enum class HttpFailureKind {
    connectionTimeout,
    sendTimeout,
    receiveTimeout,
    badCertificate,
    badResponse,
    cancel,
    connectionError,
    unknown
};
QString httpFailureKindName(HttpFailureKind kind);

struct HttpFailure {
    // The response's status, when a response arrived.
    std::optional<int> statusCode;
    HttpFailureKind kind = HttpFailureKind::unknown;
    std::optional<HttpUnderlyingError> error;
    std::optional<QString> message;

    // The application HTTP client's error in these terms. That client reports a kind and the network
    // layer's text; the underlying error is recovered from the text, and the host named in it is left
    // out so that a host name cannot pass for a cause.
    static HttpFailure of(const HttpError &error);
    bool operator==(const HttpFailure &) const = default;
};

// ---- the problem ----

struct DownloadProblemText {
    QStringList tips;
    QString title;
    QString why;
    bool operator==(const DownloadProblemText &) const = default;
};

// Why a subscription could not be downloaded. Declaration order ranks the problems, most telling first.
class DownloadProblem {
public:
    enum Value {
        serverError,
        notFound,
        denied,
        tooManyRequests,
        badStatus,
        tooLarge,
        noInternet,
        dns,
        certificate,
        reset,
        tls,
        refused,
        timeout,
        unknown,
    };
    static constexpr int count = unknown + 1;

    constexpr DownloadProblem(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }
    static constexpr DownloadProblem at(int index) { return Value(index); }

    // None when the core fetched the subscription with a 2xx status.
    static std::optional<DownloadProblem> ofCore(const qcore::FetchUrlResponse &response);
    // An HTTP status outside 2xx.
    static DownloadProblem ofStatus(int statusCode);
    static DownloadProblem ofHttpError(const HttpFailure &failure);
    static QString detailOfHttpError(const HttpFailure &failure);
    // The lowest-ranked of the given problems; unknown for none.
    static DownloadProblem mostTelling(std::span<const DownloadProblem> problems);

    // Whether another attempt could succeed.
    bool mayPass() const;
    // The error code for support: the status in decimal ("?" without one) for the status problems.
    QString code(std::optional<int> statusCode = std::nullopt) const;
    DownloadProblemSide side() const;
    // Where on the way device (0) → internet (1) → provider (2) the download stopped; none when unknown.
    std::optional<int> failedStop() const;
    DownloadProblemText text(const Translations &t, std::optional<int> statusCode = std::nullopt) const;

    QString name() const;
    QString toString() const { return QStringLiteral("DownloadProblem.") + name(); }

private:
    Value m_value;
};

} // namespace wendrake
