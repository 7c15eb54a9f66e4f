/*
 * Gives each HttpErrorKind a fixed name and formats an HttpError as one line of text.
 * HttpException builds its what() message from that line.
 */
#include "core/http_client/http_error.h"

namespace wendrake {

QString httpErrorKindName(HttpErrorKind kind)
{
    switch (kind) {
    case HttpErrorKind::connectionTimeout:
        return QStringLiteral("connectionTimeout");
    case HttpErrorKind::sendTimeout:
        return QStringLiteral("sendTimeout");
    case HttpErrorKind::receiveTimeout:
        return QStringLiteral("receiveTimeout");
    case HttpErrorKind::badCertificate:
        return QStringLiteral("badCertificate");
    case HttpErrorKind::badResponse:
        return QStringLiteral("badResponse");
    case HttpErrorKind::connectionError:
        return QStringLiteral("connectionError");
    case HttpErrorKind::cancel:
        return QStringLiteral("cancel");
    case HttpErrorKind::invalidRequest:
        return QStringLiteral("invalidRequest");
    }
    // Reached only when kind holds a value outside the listed members, for example one made by a
    // cast. Without a default case, compilers can warn when a new kind lacks a name here.
    return QStringLiteral("unknown");
}

QString HttpError::toString() const
{
    // For example, kind connectionTimeout with message "refused" gives
    // "HttpError[connectionTimeout]: refused". The message is inserted unchanged.
    return QStringLiteral("HttpError[%1]: %2").arg(httpErrorKindName(kind), message);
}

} // namespace wendrake
