/*
 * Turns failed downloads into DownloadProblem categories and the texts shown for them.
 * HttpFailure::of maps the client's HttpError to a failure kind and, where useful, an underlying
 * error parsed from the message. The parser strips bracketed values, keeps the reason after
 * "failed:", and matches known phrases. A DownloadProblem comes from an HTTP status, a core
 * FetchUrlResponse, or an HttpFailure. Each category then gives its code, side, texts, name, a
 * stop number, and whether it may pass. mostTelling reduces several problems to one.
 */
#include "features/profile/model/download_problem.h"

#include "core/http_client/http_error.h"
#include "core/localization/translations.h"
#include "quorvelcore/proto/qcore.pb.h"

#include <QRegularExpression>

namespace wendrake {

// unknown, and any value outside the named sides, shows the unknown side text.
QString present(DownloadProblemSide side, const Translations &t)
{
    switch (side) {
    case DownloadProblemSide::provider:
        return t.errors.download.side.provider();
    case DownloadProblemSide::subscription:
        return t.errors.download.side.subscription();
    case DownloadProblemSide::network:
        return t.errors.download.side.network();
    case DownloadProblemSide::unknown:
        break;
    }
    return t.errors.download.side.unknown();
}

// ---- underlying errors ----

QString TlsError::typeName() const
{
    switch (type) {
    case Type::certificate:
        return QStringLiteral("TlsCertificateError");
    case Type::handshake:
        return QStringLiteral("TlsHandshakeError");
    case Type::general:
        break;
    }
    return QStringLiteral("TlsError");
}

namespace {

// Example: message "Bad file", code 9 gives "OS Error: Bad file, errno = 9".
QString osText(const OsError &e)
{
    return QStringLiteral("OS Error: %1, errno = %2").arg(e.message).arg(e.errorCode);
}

// Compares case-sensitively, so callers pass lowercase text and lowercase phrases.
bool contains(const QString &text, std::initializer_list<const char *> phrases)
{
    for (const char *p : phrases)
        if (text.contains(QLatin1String(p)))
            return true;
    return false;
}

} // namespace

// A socket or TLS error with an OS error appends it in parentheses: "SocketError: Connection
// refused (OS Error: m, errno = n)".
QString textOf(const HttpUnderlyingError &error)
{
    struct Text {
        QString operator()(const OsError &e) const { return osText(e); }
        QString operator()(const SocketError &e) const
        {
            return QStringLiteral("SocketError: ") + e.message +
                   (e.osError ? QStringLiteral(" (") + osText(*e.osError) + u')' : QString());
        }
        QString operator()(const TlsError &e) const
        {
            return e.typeName() + QStringLiteral(": ") + e.message +
                   (e.osError ? QStringLiteral(" (") + osText(*e.osError) + u')' : QString());
        }
        QString operator()(const OtherError &e) const { return e.text; }
    };
    return std::visit(Text{}, error);
}

// The enumerator's own spelling. unknown and any value outside the list give "unknown".
QString httpFailureKindName(HttpFailureKind kind)
{
    switch (kind) {
    case HttpFailureKind::connectionTimeout:
        return QStringLiteral("connectionTimeout");
    case HttpFailureKind::sendTimeout:
        return QStringLiteral("sendTimeout");
    case HttpFailureKind::receiveTimeout:
        return QStringLiteral("receiveTimeout");
    case HttpFailureKind::badCertificate:
        return QStringLiteral("badCertificate");
    case HttpFailureKind::badResponse:
        return QStringLiteral("badResponse");
    case HttpFailureKind::cancel:
        return QStringLiteral("cancel");
    case HttpFailureKind::connectionError:
        return QStringLiteral("connectionError");
    case HttpFailureKind::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

namespace {

// The network layer's text without the values the client puts in brackets (host, limits).
QString withoutValues(const QString &message)
{
    // Removes each bracketed part together with the whitespace before it, then trims. "Connection
    // failed: [h] Connection refused" becomes "Connection failed: Connection refused".
    static const QRegularExpression values(QStringLiteral(R"(\s*\[[^\]]*\])"));
    QString text = message;
    text.remove(values);
    return text.trimmed();
}

// The network layer's reason behind "failed:", or the whole text.
QString reasonOf(const QString &text)
{
    const qsizetype at = text.indexOf(QLatin1String("failed:"));
    // The 7 is the length of "failed:". The example above gives "Connection refused", and a text
    // without "failed:" is returned whole.
    return at < 0 ? text : text.mid(at + 7).trimmed();
}

// Phrases are checked in a fixed order and the first match wins. The TLS check comes first, so a
// handshake message that also says "timed out" stays a TlsError. An empty reason gives none, and
// any other text becomes OtherError.
std::optional<HttpUnderlyingError> underlyingOf(const QString &message)
{
    const QString reason = reasonOf(withoutValues(message));
    const QString lower = reason.toLower();
    if (contains(lower, {"ssl handshake failed", "tls handshake"})) {
        // "SSL handshake failed: certificate verify failed" keeps "certificate verify failed"
        // after the first colon. That contains "certificate", so the type is certificate.
        const qsizetype colon = reason.indexOf(u':');
        const QString why = colon < 0 ? reason : reason.mid(colon + 1).trimmed();
        const bool certificate = why.toLower().contains(QLatin1String("certificate"));
        return TlsError{certificate ? TlsError::Type::certificate : TlsError::Type::handshake, why, std::nullopt};
    }
    // The phrases the network layer uses, in the words the classification looks for; the host a
    // lookup failed for is not kept.
    static const QRegularExpression hostNotFound(QStringLiteral(R"(^host .* not found)"));
    // Matches a reason that starts with "host <name> not found", as well as the two fixed phrases.
    if (hostNotFound.match(lower).hasMatch() || contains(lower, {"host not found", "failed host lookup"}))
        return SocketError{QStringLiteral("Failed host lookup"), std::nullopt};
    if (contains(lower, {"network unreachable", "network is unreachable"}))
        return SocketError{QStringLiteral("Network is unreachable"), std::nullopt};
    if (contains(lower, {"host unreachable", "no route to host"}))
        return SocketError{QStringLiteral("No route to host"), std::nullopt};
    if (lower.contains(QLatin1String("connection refused")))
        return SocketError{QStringLiteral("Connection refused"), std::nullopt};
    if (contains(lower, {"connection reset", "reset by peer"}))
        return SocketError{QStringLiteral("Connection reset by peer"), std::nullopt};
    if (lower.contains(QLatin1String("timed out")))
        return SocketError{QStringLiteral("Connection timed out"), std::nullopt};
    if (reason.isEmpty())
        return std::nullopt;
    return OtherError{reason};
}

} // namespace

// The status code is copied in every case. Timeouts and cancel carry no underlying error.
HttpFailure HttpFailure::of(const HttpError &e)
{
    HttpFailure f;
    f.statusCode = e.statusCode;
    switch (e.kind) {
    case HttpErrorKind::connectionTimeout:
        f.kind = HttpFailureKind::connectionTimeout;
        return f;
    case HttpErrorKind::sendTimeout:
        f.kind = HttpFailureKind::sendTimeout;
        return f;
    case HttpErrorKind::receiveTimeout:
        f.kind = HttpFailureKind::receiveTimeout;
        return f;
    case HttpErrorKind::cancel:
        f.kind = HttpFailureKind::cancel;
        return f;
    case HttpErrorKind::badResponse:
        f.kind = HttpFailureKind::badResponse;
        // A bad response with a status code keeps no underlying error. The status is enough to
        // classify it.
        if (!e.statusCode)
            f.error = underlyingOf(e.message);
        return f;
    case HttpErrorKind::badCertificate: {
        // The client reports every failed TLS handshake this way; only a refused certificate stays one.
        f.error = underlyingOf(e.message);
        // A message that does not parse as a TLS error is replaced by a handshake TlsError holding
        // the cleaned reason. Only a certificate-type TLS error keeps the badCertificate kind;
        // every other case becomes connectionError.
        const auto *tls = f.error ? std::get_if<TlsError>(&*f.error) : nullptr;
        if (!tls)
            f.error = TlsError{TlsError::Type::handshake, reasonOf(withoutValues(e.message)), std::nullopt};
        f.kind = tls && tls->type == TlsError::Type::certificate ? HttpFailureKind::badCertificate
                                                                 : HttpFailureKind::connectionError;
        return f;
    }
    case HttpErrorKind::connectionError:
        f.kind = HttpFailureKind::connectionError;
        f.error = underlyingOf(e.message);
        return f;
    // invalidRequest, and any kind not handled above, becomes unknown with the cleaned message as
    // its text.
    case HttpErrorKind::invalidRequest:
        break;
    }
    f.kind = HttpFailureKind::unknown;
    f.error = OtherError{withoutValues(e.message)};
    return f;
}

// ---- classification ----

DownloadProblem DownloadProblem::ofStatus(int status)
{
    // Any status of 500 or more is a server error. 401 and 403 mean denied, 404 and 410 not found,
    // and 429 too many requests. Anything else, such as 302 or 418, is badStatus.
    if (status >= 500)
        return serverError;
    if (status == 401 || status == 403)
        return denied;
    if (status == 404 || status == 410)
        return notFound;
    if (status == 429)
        return tooManyRequests;
    return badStatus;
}

std::optional<DownloadProblem> DownloadProblem::ofCore(const qcore::FetchUrlResponse &response)
{
    // With no error, a 2xx status such as 204 gives none. Any other status, such as 302, is
    // classified by ofStatus.
    const int status = response.statuscode();
    switch (response.error()) {
    case qcore::FETCH_URL_ERROR_NONE:
        if (status >= 200 && status < 300)
            return std::nullopt;
        return ofStatus(status);
    case qcore::FETCH_URL_ERROR_TIMEOUT:
        return timeout;
    case qcore::FETCH_URL_ERROR_DNS:
        return dns;
    case qcore::FETCH_URL_ERROR_REFUSED:
        return refused;
    case qcore::FETCH_URL_ERROR_RESET:
        return reset;
    case qcore::FETCH_URL_ERROR_UNREACHABLE:
        return noInternet;
    case qcore::FETCH_URL_ERROR_TLS:
        return tls;
    case qcore::FETCH_URL_ERROR_CERTIFICATE:
        return certificate;
    case qcore::FETCH_URL_ERROR_TOO_LARGE:
        return tooLarge;
    default:
        // FETCH_URL_ERROR_OTHER, and numbers a newer core may send.
        return unknown;
    }
}

DownloadProblem DownloadProblem::ofHttpError(const HttpFailure &f)
{
    // A status outside 2xx decides first, so a timeout kind that carries 503 is serverError. A 2xx
    // status falls through to the checks below.
    if (f.statusCode && (*f.statusCode < 200 || *f.statusCode >= 300))
        return ofStatus(*f.statusCode);
    switch (f.kind) {
    case HttpFailureKind::connectionTimeout:
    case HttpFailureKind::sendTimeout:
    case HttpFailureKind::receiveTimeout:
        return timeout;
    case HttpFailureKind::badCertificate:
        return certificate;
    default:
        break;
    }
    // A certificate-type TLS error wins before any text matching.
    const auto *tlsError = f.error ? std::get_if<TlsError>(&*f.error) : nullptr;
    if (tlsError && tlsError->type == TlsError::Type::certificate)
        return certificate;

    // The underlying error's text and the message are joined in lower case and searched in this
    // order. A TLS error whose text matches none of the phrases ends as tls.
    const QString text = ((f.error ? textOf(*f.error) : QString()) + u' ' + f.message.value_or(QString())).toLower();
    if (text.contains(QLatin1String("certificate")))
        return certificate;
    if (contains(text, {"failed host lookup", "nodename nor servname", "no address"}))
        return dns;
    if (contains(text, {"network is unreachable", "no route to host"}))
        return noInternet;
    if (text.contains(QLatin1String("refused")))
        return refused;
    if (contains(text, {"reset by peer", "connection reset", "forcibly closed", "terminated during handshake",
                        "broken pipe"}))
        return reset;
    if (text.contains(QLatin1String("timed out")))
        return timeout;
    if (tlsError)
        return tls;
    return unknown;
}

// A status code gives "HTTP 404". Without one and without an underlying error, the kind's name is
// used.
QString DownloadProblem::detailOfHttpError(const HttpFailure &f)
{
    if (f.statusCode)
        return QStringLiteral("HTTP %1").arg(*f.statusCode);
    if (!f.error)
        return httpFailureKindName(f.kind);
    struct Detail {
        QString operator()(const OsError &e) const
        {
            return QStringLiteral("%1 (errno %2)").arg(e.message).arg(e.errorCode);
        }
        QString operator()(const SocketError &e) const
        {
            if (!e.osError)
                return e.message;
            // Example: "Failed host lookup: m (errno 8)" when an OS error is attached.
            return QStringLiteral("%1: %2 (errno %3)").arg(e.message, e.osError->message).arg(e.osError->errorCode);
        }
        QString operator()(const TlsError &e) const
        {
            return e.typeName() + QStringLiteral(": ") + e.message +
                   (e.osError ? QStringLiteral(": ") + e.osError->message : QString());
        }
        QString operator()(const OtherError &e) const { return e.text; }
    };
    return std::visit(Detail{}, *f.error);
}

DownloadProblem DownloadProblem::mostTelling(std::span<const DownloadProblem> problems)
{
    // The problem with the smallest underlying value wins, and the first one wins a tie. With no
    // problems, or none below unknown, the result is unknown.
    DownloadProblem kept = unknown;
    for (DownloadProblem p : problems)
        if (int(p.m_value) < int(kept.m_value))
            kept = p;
    return kept;
}

// ---- properties ----

bool DownloadProblem::mayPass() const
{
    // notFound, denied, badStatus, tooLarge and certificate give false. Every other category,
    // unknown included, gives true.
    switch (m_value) {
    case notFound:
    case denied:
    case badStatus:
    case tooLarge:
    case certificate:
        return false;
    default:
        return true;
    }
}

QString DownloadProblem::code(std::optional<int> statusCode) const
{
    switch (m_value) {
    case serverError:
    case notFound:
    case denied:
    case tooManyRequests:
    case badStatus:
        // The five status-based categories show the status number, or "?" when none is given.
        return statusCode ? QString::number(*statusCode) : QStringLiteral("?");
    case tooLarge:
        return QStringLiteral("TOO_LARGE");
    case noInternet:
        return QStringLiteral("NET_OFFLINE");
    case dns:
        return QStringLiteral("DNS_NOT_FOUND");
    case certificate:
        return QStringLiteral("TLS_CERT");
    case reset:
        return QStringLiteral("CONN_RESET");
    case tls:
        return QStringLiteral("TLS_FAILED");
    case refused:
        return QStringLiteral("CONN_REFUSED");
    case timeout:
        return QStringLiteral("NET_TIMEOUT");
    case unknown:
        break;
    }
    return QStringLiteral("UNKNOWN");
}

// Status failures, tooLarge and refused belong to the provider side. notFound and denied belong to
// the subscription side, transport and TLS failures to the network side, and unknown to no side.
DownloadProblemSide DownloadProblem::side() const
{
    switch (m_value) {
    case serverError:
    case tooManyRequests:
    case badStatus:
    case tooLarge:
    case refused:
        return DownloadProblemSide::provider;
    case notFound:
    case denied:
        return DownloadProblemSide::subscription;
    case noInternet:
    case dns:
    case certificate:
    case reset:
    case tls:
    case timeout:
        return DownloadProblemSide::network;
    case unknown:
        break;
    }
    return DownloadProblemSide::unknown;
}

// noInternet gives 0 and the transport and TLS failures give 1. unknown gives none, and the
// remaining categories (status failures, tooLarge and refused) give 2.
std::optional<int> DownloadProblem::failedStop() const
{
    switch (m_value) {
    case noInternet:
        return 0;
    case dns:
    case certificate:
    case reset:
    case tls:
    case timeout:
        return 1;
    case unknown:
        return std::nullopt;
    default:
        return 2;
    }
}

DownloadProblemText DownloadProblem::text(const Translations &t, std::optional<int> statusCode) const
{
    const auto &d = t.errors.download;
    switch (m_value) {
    case serverError:
        // Without a status, the server-error text shows 500 and the bad-status text shows 0.
        return {d.serverError.tips(), d.serverError.title(), d.serverError.why(statusCode.value_or(500))};
    case notFound:
        return {d.notFound.tips(), d.notFound.title(), d.notFound.why()};
    case denied:
        return {d.denied.tips(), d.denied.title(), d.denied.why()};
    case tooManyRequests:
        return {d.tooManyRequests.tips(), d.tooManyRequests.title(), d.tooManyRequests.why()};
    case badStatus:
        return {d.badStatus.tips(), d.badStatus.title(), d.badStatus.why(statusCode.value_or(0))};
    case tooLarge:
        return {d.tooLarge.tips(), d.tooLarge.title(), d.tooLarge.why()};
    case noInternet:
        return {d.noInternet.tips(), d.noInternet.title(), d.noInternet.why()};
    case dns:
        return {d.dns.tips(), d.dns.title(), d.dns.why()};
    case certificate:
        return {d.certificate.tips(), d.certificate.title(), d.certificate.why()};
    case reset:
        return {d.reset.tips(), d.reset.title(), d.reset.why()};
    case tls:
        return {d.tls.tips(), d.tls.title(), d.tls.why()};
    case refused:
        return {d.refused.tips(), d.refused.title(), d.refused.why()};
    case timeout:
        return {d.timeout.tips(), d.timeout.title(), d.timeout.why()};
    case unknown:
        break;
    }
    return {d.unknown.tips(), d.unknown.title(), d.unknown.why()};
}

QString DownloadProblem::name() const
{
    // The table is indexed by the enum's underlying value, so its order must follow the
    // declaration order of the categories.
    static const char *const names[count] = {"serverError", "notFound",   "denied",  "tooManyRequests", "badStatus",
                                             "tooLarge",    "noInternet", "dns",     "certificate",     "reset",
                                             "tls",         "refused",    "timeout", "unknown"};
    const int i = int(m_value);
    // A value outside the table's range gives "unknown" instead of reading past the table.
    return i >= 0 && i < count ? QLatin1String(names[i]) : QStringLiteral("unknown");
}

} // namespace wendrake
