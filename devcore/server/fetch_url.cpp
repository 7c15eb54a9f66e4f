/*
 * Performs one HTTP or HTTPS GET and fills a FetchUrlResponse. fetchUrl first checks the address
 * and that a Qt application exists. It then runs a private event loop until the reply finishes,
 * watching download progress to cut off bodies over 64 MiB and TLS errors to tell a rejected
 * certificate apart from other handshake failures. errorKind maps Qt's transport errors to the
 * response's error kinds, and any HTTP answer, including an error status, comes back with its
 * status, headers and body.
 */
#include "server/fetch_url.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace wendrake::devcore {
namespace {

constexpr qint64 kMaxBody = 64 * 1024 * 1024;

qcore::FetchUrlError errorKind(QNetworkReply::NetworkError error, bool certificateRejected)
{
    switch (error) {
    // A transfer timeout aborts the reply, which Qt reports as canceled, so both count as
    // timeouts. The size-limit abort is handled before this mapping is consulted.
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        return qcore::FETCH_URL_ERROR_TIMEOUT;
    case QNetworkReply::HostNotFoundError:
        return qcore::FETCH_URL_ERROR_DNS;
    case QNetworkReply::ConnectionRefusedError:
        return qcore::FETCH_URL_ERROR_REFUSED;
    case QNetworkReply::RemoteHostClosedError:
        return qcore::FETCH_URL_ERROR_RESET;
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
        return qcore::FETCH_URL_ERROR_UNREACHABLE;
    case QNetworkReply::SslHandshakeFailedError:
        // A handshake failure after sslErrors fired is reported as a certificate problem;
        // otherwise it is a plain TLS failure.
        return certificateRejected ? qcore::FETCH_URL_ERROR_CERTIFICATE : qcore::FETCH_URL_ERROR_TLS;
    default:
        return qcore::FETCH_URL_ERROR_OTHER;
    }
}

} // namespace

qcore::FetchUrlResponse fetchUrl(const qcore::FetchUrlRequest &request)
{
    qcore::FetchUrlResponse response;
    const QUrl url(QString::fromStdString(request.url()), QUrl::StrictMode);
    // StrictMode rejects malformed addresses outright, and only the two web schemes are accepted.
    if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https")) {
        response.set_error(qcore::FETCH_URL_ERROR_OTHER);
        response.set_errordetail("not an http or https address: " + request.url());
        return response;
    }
    // Without a QCoreApplication no network manager can run, so the call returns an error instead
    // of blocking.
    if (!QCoreApplication::instance()) {
        response.set_error(qcore::FETCH_URL_ERROR_OTHER);
        response.set_errordetail("downloads need a running Qt application");
        return response;
    }
    // a manager and loop of this thread's own: gRPC calls arrive on its threads
    QEventLoop loop;
    QNetworkAccessManager manager;
    QNetworkRequest get(url);
    // Redirects are followed, except those that would lower security, such as https to http.
    get.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (!request.useragent().empty())
        get.setHeader(QNetworkRequest::UserAgentHeader, QString::fromStdString(request.useragent()));
    // A timeout of zero or less falls back to 30 s; the reply is aborted when no data moves for
    // that long.
    get.setTransferTimeout(request.timeoutms() > 0 ? request.timeoutms() : 30000);
    QNetworkReply *reply = manager.get(get);
    bool certificateRejected = false;
    bool tooLarge = false;
    // The TLS errors are only recorded, not ignored, so the handshake still fails.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [&](const QList<QSslError> &) { certificateRejected = true; });
    // `received` counts body bytes so far; aborting ends the reply, which in turn fires finished
    // and stops the loop.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64) {
        if (received > kMaxBody) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // This blocks the calling thread until the reply finishes, whether it succeeded, failed or was
    // aborted.
    loop.exec();

    const auto error = reply->error();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // This is checked first because the abort leaves a canceled error, which would otherwise be
    // reported as a timeout.
    if (tooLarge) {
        response.set_error(qcore::FETCH_URL_ERROR_TOO_LARGE);
        response.set_errordetail("the download is larger than 64 MiB");
    } else if (status == 0 && error != QNetworkReply::NoError) {
        response.set_error(errorKind(error, certificateRejected));
        response.set_errordetail(reply->errorString().toStdString());
    } else {
        // an HTTP error status is an answer, not a failed download
        response.set_statuscode(status);
        // A header sent more than once yields one entry per occurrence.
        for (const auto &[name, value] : reply->rawHeaderPairs()) {
            auto *header = response.add_headers();
            header->set_name(name.toLower().toStdString());
            header->set_value(value.toStdString());
        }
        const QByteArray body = reply->readAll();
        response.set_body(body.constData(), static_cast<size_t>(body.size()));
    }
    // The reply is freed here, before the manager goes out of scope at return.
    delete reply;
    return response;
}

} // namespace wendrake::devcore
