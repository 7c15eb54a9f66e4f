/*
 * Fetches http and https resources with retries, preferring the application's local proxy while
 * its core is running. get and download fill a shared Job and hand it to run. run validates the
 * URL, probes the proxy port once, then repeats attempt until success, a non-retryable error,
 * maxRetries or cancellation, waiting retryDelays between tries. attempt calls send on the chosen
 * route and, when the proxy itself failed, tries once more directly. send builds the request,
 * streams the body into memory or a QSaveFile under a size limit, watches an idle timer and the
 * CancelToken, and maps the outcome to an HttpError whose message is scrubbed of credentials.
 */
#include "core/http_client/app_http_client.h"

#include "core/logger/logger.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTcpSocket>
#include <QTimer>

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTimer>

#include <algorithm>

namespace wendrake {

namespace {

Logger &loggy()
{
    return infraLogger(QStringLiteral("AppHttpClient"));
}

// What Qt's network access sends when nobody sets a User-Agent.
const QByteArray qtDefaultUserAgent = QByteArrayLiteral("Mozilla/5.0");
// Only a badResponse carrying one of these statuses is retried; any other status fails at once.
constexpr std::array retryableStatusCodes{408, 429, 440, 460, 499, 500, 502, 503, 504,
                                          520, 521, 522, 523, 524, 525, 527, 598, 599};

QString millis(std::chrono::milliseconds ms)
{
    return QString::number(ms.count()) + QStringLiteral(" ms");
}

// The local proxy, asked for every request so that port and secret changes apply at once.
class LocalProxyFactory : public QNetworkProxyFactory {
public:
    // Holds pointers to the client's fields rather than copies; m_both takes ownership of the
    // factory, so it lives no longer than the client.
    explicit LocalProxyFactory(const int *port, const QString *secret) : m_port(port), m_secret(secret) {}
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &) override
    {
        QNetworkProxy proxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), quint16(*m_port));
        // Without a secret the proxy is used with no credentials.
        if (!m_secret->isEmpty()) {
            proxy.setUser(QStringLiteral("quorvel"));
            proxy.setPassword(*m_secret);
        }
        return {proxy};
    }

private:
    const int *m_port;
    const QString *m_secret;
};

bool isProxyError(QNetworkReply::NetworkError error)
{
    // Relies on Qt keeping the proxy errors in one contiguous range, from connection refused to
    // unknown.
    return error >= QNetworkReply::ProxyConnectionRefusedError && error <= QNetworkReply::UnknownProxyError;
}

struct ReplyDeleter {
    // Replies are deleted through the event loop, so ending the frame from inside one of the
    // reply's own signals does not destroy it mid-emission.
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

QCoro::Task<bool> probe(int port, std::chrono::milliseconds timeout)
{
    // Ports outside 1 to 65535 count as closed without any attempt.
    if (port <= 0 || port > 65535)
        co_return false;
    QTcpSocket socket;
    // A refusal ends the wait at once; only silence waits for the time-out.
    QTimer timer;
    timer.setSingleShot(true);
    // Restarting the single-shot timer with 0 ends the wait on the next event-loop turn.
    QObject::connect(&socket, &QAbstractSocket::connected, &timer, [&timer] { timer.start(0); });
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &timer, [&timer] { timer.start(0); });
    timer.start(timeout);
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), quint16(port));
    co_await qCoro(timer).waitForTimeout();
    // Read after the wait: only ConnectedState counts as open, and abort drops the connection
    // without a graceful close.
    const bool connected = socket.state() == QAbstractSocket::ConnectedState;
    socket.abort();
    co_return connected;
}

// True when the token was cancelled before the delay passed.
QCoro::Task<bool> sleepUnlessCancelled(std::chrono::milliseconds delay, std::shared_ptr<CancelToken> token)
{
    // An already cancelled token returns at once without waiting.
    if (token && token->isCancelled())
        co_return true;
    QTimer timer;
    timer.setSingleShot(true);
    if (token)
        QObject::connect(token.get(), &CancelToken::cancelled, &timer, [&timer] { timer.start(0); });
    timer.start(delay);
    co_await qCoro(timer).waitForTimeout();
    // True only when the wake came from cancellation; a delay that simply elapsed returns false.
    co_return token && token->isCancelled();
}

HttpError cancelError()
{
    return HttpError{HttpErrorKind::cancel, std::nullopt, QStringLiteral("the request was cancelled")};
}

} // namespace

std::shared_ptr<CancelToken> CancelToken::create()
{
    // Deleted through deleteLater, so releasing the last shared_ptr inside its own cancelled
    // emission does not destroy the emitter.
    return std::shared_ptr<CancelToken>(new CancelToken(), [](CancelToken *t) { t->deleteLater(); });
}

void CancelToken::cancel()
{
    // The cancelled signal fires at most once, however often cancel is called.
    if (m_cancelled)
        return;
    m_cancelled = true;
    emit cancelled();
}

std::optional<QByteArray> HttpResponse::header(const QByteArray &name) const
{
    // Header names compare case-insensitively; the first match wins.
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return std::nullopt;
}

struct AppHttpClient::Job {
    QUrl url;
    HttpHeaders headers;
    std::shared_ptr<CancelToken> token;
    std::optional<ResponseType> responseType;
    // download may switch retries off; get always leaves them on.
    bool retry = true;
    std::optional<QString> savePath;
    std::function<void(qint64, qint64)> onProgress;
    std::optional<qint64> maxBodyBytes;
};

struct AppHttpClient::Attempt {
    HttpResult<HttpResponse> result;
    // Set when the failure came from the local proxy, telling attempt to try directly.
    bool proxyFailed = false;
    bool retryable = false;
};

AppHttpClient::AppHttpClient(QString userAgent, HttpClientSettings settings, QObject *parent)
    : QObject(parent), m_userAgent(std::move(userAgent)), m_settings(settings),
      m_direct(new QNetworkAccessManager(this)), m_both(new QNetworkAccessManager(this))
{
    // m_direct never uses a proxy; m_both asks LocalProxyFactory for each request.
    m_direct->setProxy(QNetworkProxy::NoProxy);
    m_both->setProxyFactory(new LocalProxyFactory(&m_port, &m_secret));
    for (auto *nam : {m_direct, m_both}) {
        // Redirects are followed except from https to http. Qt's transfer timeout is off because
        // send runs its own idle timer.
        nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        nam->setTransferTimeout(0);
    }
}

AppHttpClient::~AppHttpClient() = default;

void AppHttpClient::setProxyPort(int port)
{
    m_port = port;
    loggy().debug(QStringLiteral("setting proxy port: [%1]").arg(port));
}

void AppHttpClient::setCoreRunning(bool running)
{
    // Only while this is true does run probe the port and consider the proxy at all.
    m_coreRunning = running;
}

void AppHttpClient::setProxySecret(QString secret)
{
    m_secret = std::move(secret);
}

QString AppHttpClient::proxyRule(HttpRoute route) const
{
    if (route == HttpRoute::direct)
        return QStringLiteral("DIRECT");
    // Example: port 2080 without a secret gives "PROXY localhost:2080; DIRECT"; the direct route
    // gives just "DIRECT".
    const QString address = m_secret.isEmpty() ? QStringLiteral("localhost:%1").arg(m_port)
                                               : QStringLiteral("quorvel:%1@localhost:%2").arg(m_secret).arg(m_port);
    return QStringLiteral("PROXY ") + address + QStringLiteral("; DIRECT");
}

QCoro::Task<bool> AppHttpClient::isPortOpen(int port) const
{
    return probe(port, m_settings.probeTimeout);
}

bool AppHttpClient::isRetryable(const HttpError &error)
{
    switch (error.kind) {
    case HttpErrorKind::cancel:
    case HttpErrorKind::invalidRequest:
        return false;
    case HttpErrorKind::badResponse:
        // A badResponse without a status is retried; with one, only the listed statuses are.
        return !error.statusCode ||
               std::ranges::find(retryableStatusCodes, *error.statusCode) != retryableStatusCodes.end();
    // Timeouts, connection errors and certificate errors are all retried.
    default:
        return true;
    }
}

HttpHeaders AppHttpClient::requestHeaders(const QUrl &url, const HttpHeaders &callerHeaders) const
{
    HttpHeaders out;
    std::optional<QByteArray> callerAgent;
    for (const auto &h : callerHeaders) {
        // Every caller User-Agent is dropped from the list; only the first is remembered.
        if (h.first.toLower() == "user-agent") {
            if (!callerAgent)
                callerAgent = h.second;
            continue;
        }
        out.append(h);
    }
    // A blank agent, or one starting with Qt's default such as "Mozilla/5.0 (X11)", is replaced by
    // the client's own.
    const bool keep = callerAgent && !callerAgent->trimmed().isEmpty() && !callerAgent->startsWith(qtDefaultUserAgent);
    out.append({QByteArrayLiteral("User-Agent"), keep ? *callerAgent : m_userAgent.toUtf8()});
    const QString userInfo = url.userInfo(QUrl::FullyEncoded);
    if (!userInfo.isEmpty()) {
        // Decoded first: "p%40ss" is the password "p@ss".
        const QByteArray plain = QByteArray::fromPercentEncoding(userInfo.toUtf8());
        // URL credentials override any caller authorization header. Example: user "u" with
        // password "p%40ss" yields Basic of "u:p@ss".
        out.erase(
            std::remove_if(out.begin(), out.end(), [](const auto &h) { return h.first.toLower() == "authorization"; }),
            out.end());
        out.append({QByteArrayLiteral("authorization"), QByteArrayLiteral("Basic ") + plain.toBase64()});
    }
    return out;
}

QString AppHttpClient::scrub(QString text, const QUrl &url, const QString &proxySecret)
{
    const QString mask = QStringLiteral("***");
    // The proxy credentials also travel as a Basic token, which an answer may echo.
    const QString proxyToken =
        proxySecret.isEmpty() ? QString() : QString::fromLatin1(("quorvel:" + proxySecret.toUtf8()).toBase64());
    const QString encodedSecret = QString::fromLatin1(QUrl::toPercentEncoding(proxySecret));
    // Each form of the proxy secret (raw, percent-encoded, Basic token) and the URL's user name
    // and password, encoded and decoded, become "***"; empty ones are skipped.
    for (const QString &secret : {proxyToken, proxySecret, encodedSecret, url.password(QUrl::FullyEncoded),
                                  url.password(QUrl::FullyDecoded), url.userName(QUrl::FullyEncoded),
                                  url.userName(QUrl::FullyDecoded)})
        if (!secret.isEmpty())
            text.replace(secret, mask);
    return text;
}

QCoro::Task<HttpResult<HttpResponse>> AppHttpClient::get(QUrl url, GetOptions options)
{
    auto job = std::make_shared<Job>();
    job->url = std::move(url);
    job->headers = std::move(options.headers);
    job->token = std::move(options.cancelToken);
    job->responseType = options.responseType;
    job->maxBodyBytes = options.maxBodyBytes;
    // The QPointer lets the coroutine notice, after each suspension, that the client was
    // destroyed.
    return run(QPointer<AppHttpClient>(this), std::move(job));
}

QCoro::Task<HttpResult<HttpResponse>> AppHttpClient::download(QUrl url, QString savePath, DownloadOptions options)
{
    auto job = std::make_shared<Job>();
    job->url = std::move(url);
    job->headers = std::move(options.headers);
    job->token = std::move(options.cancelToken);
    // Downloads are written to disk as bytes, so no text or json is decoded, and maxBodyBytes
    // stays unset because the download limit applies instead.
    job->responseType = ResponseType::bytes;
    job->retry = options.retry;
    job->savePath = std::move(savePath);
    job->onProgress = std::move(options.onProgress);
    return run(QPointer<AppHttpClient>(this), std::move(job));
}

QCoro::Task<HttpResult<HttpResponse>> AppHttpClient::run(QPointer<AppHttpClient> self, std::shared_ptr<Job> job)
{
    const QUrl &url = job->url;
    const QString scheme = url.scheme().toLower();
    // Refused before any network use and not retryable: an invalid URL, a missing host, or a
    // scheme other than http or https.
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        co_return std::unexpected(HttpError{HttpErrorKind::invalidRequest, std::nullopt,
                                            QStringLiteral("the address is not a valid http or https url")});
    if (job->token && job->token->isCancelled())
        co_return std::unexpected(cancelError());
    // Settings are copied so later steps keep them after a suspension.
    const auto settings = self->m_settings;
    // Only our own core's port is probed: anything else listening there would receive the password.
    bool open = false;
    if (self->m_coreRunning)
        open = co_await probe(self->m_port, settings.probeTimeout);
    // The client may have gone during the probe; self is checked after every suspension.
    if (!self)
        co_return std::unexpected(
            HttpError{HttpErrorKind::connectionError, std::nullopt, QStringLiteral("the http client was closed")});
    // The route is chosen once per run and kept for every retry; attempt can still fall back to
    // direct.
    const HttpRoute route = open ? HttpRoute::both : HttpRoute::direct;
    loggy().debug(QStringLiteral("get [%1] via [%2]").arg(url.host(), open ? u"local proxy" : u"direct"));
    for (int retries = 0;; ++retries) {
        Attempt a = co_await attempt(self, job, route);
        if (a.result)
            co_return std::move(a.result);
        // Example: with retry on and a retryable failure each time, there are at most maxRetries +
        // 1 attempts, separated by retryDelays[0] through retryDelays[maxRetries - 1].
        if (!job->retry || retries >= maxRetries || !a.retryable)
            co_return std::move(a.result);
        loggy().debug(
            QStringLiteral("retrying [%1] after [%2]").arg(retries + 1).arg(httpErrorKindName(a.result.error().kind)));
        // A cancel during the wait ends as a cancel, not as the failure that caused the wait.
        if (co_await sleepUnlessCancelled(settings.retryDelays[std::size_t(retries)], job->token))
            co_return std::unexpected(cancelError());
        if (!self)
            co_return std::unexpected(
                HttpError{HttpErrorKind::connectionError, std::nullopt, QStringLiteral("the http client was closed")});
    }
}

QCoro::Task<AppHttpClient::Attempt> AppHttpClient::attempt(QPointer<AppHttpClient> self, std::shared_ptr<Job> job,
                                                           HttpRoute route)
{
    Attempt a = co_await send(self, job, route);
    // Only a failure flagged proxyFailed on the proxy route is retried directly; this happens at
    // once and does not count as a retry.
    if (route == HttpRoute::both && !a.result && a.proxyFailed && self) {
        loggy().debug(QStringLiteral("local proxy failed, connecting directly: %1").arg(a.result.error().message));
        a = co_await send(self, job, HttpRoute::direct);
    }
    co_return a;
}

QCoro::Task<AppHttpClient::Attempt> AppHttpClient::send(QPointer<AppHttpClient> self, std::shared_ptr<Job> job,
                                                        HttpRoute route)
{
    if (!self)
        co_return Attempt{std::unexpected(
            HttpError{HttpErrorKind::connectionError, std::nullopt, QStringLiteral("the http client was closed")})};
    if (job->token && job->token->isCancelled())
        co_return Attempt{std::unexpected(cancelError())};
    // Copied so the attempt keeps its time-out and limits even if the client is destroyed.
    const HttpClientSettings settings = self->m_settings;
    const QString host = job->url.host();
    // Kept before the request: every error text is cleaned with it, even after the client went.
    const QString proxySecret = self->m_secret;

    // Shared with the reply's handlers, which can run until the reply is deleted. The flags tell
    // the end of send why the reply stopped.
    struct State {
        bool timedOut = false;
        bool cancelled = false;
        bool tooLarge = false;
        bool writeFailed = false;
        bool sent = false;
        qint64 received = 0;
        QByteArray body;
        std::unique_ptr<QSaveFile> file;
    };
    auto state = std::make_shared<State>();
    // Example: with settings.maxBodyBytes at 1 MB, a caller asking for 10 MB still gets 1 MB, and
    // one asking for 64 KB gets 64 KB. Downloads use maxDownloadBytes and ignore the caller's
    // value.
    const qint64 limit =
        job->savePath ? settings.maxDownloadBytes : std::min(job->maxBodyBytes.value_or(settings.maxBodyBytes), settings.maxBodyBytes);
    if (job->savePath) {
        state->file = std::make_unique<QSaveFile>(*job->savePath);
        if (!state->file->open(QIODevice::WriteOnly))
            co_return Attempt{std::unexpected(HttpError{
                HttpErrorKind::invalidRequest, std::nullopt,
                QStringLiteral("could not write the file [%1]: %2").arg(*job->savePath, state->file->errorString())})};
    }

    // The credentials travel in the authorization header only.
    QUrl target = job->url;
    target.setUserInfo(QString());
    QNetworkRequest request(target);
    // The original URL, still holding its user info, is passed so requestHeaders can build the
    // Basic header.
    for (const auto &h : self->requestHeaders(job->url, job->headers))
        request.setRawHeader(h.first, h.second);

    QNetworkAccessManager *nam = route == HttpRoute::direct ? self->m_direct : self->m_both;
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(nam->get(request));
    QNetworkReply *r = reply.get();

    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(settings.timeout);
    // The reply is the context, so this connection goes away together with the reply.
    QObject::connect(&idle, &QTimer::timeout, r, [r, state] {
        state->timedOut = true;
        r->abort();
    });
    // The timer lives in this frame and the reply goes later (deleteLater): the timer is the
    // connections' context, so a signal the reply sends after the frame ended reaches nothing.
    QTimer *idleTimer = &idle;
    // Every sign of progress restarts the timer, so settings.timeout bounds silence rather than
    // the whole transfer. The sent flag separates a receive timeout from a connection timeout.
    QObject::connect(r, &QNetworkReply::requestSent, idleTimer, [state, idleTimer] {
        state->sent = true;
        idleTimer->start();
    });
    QObject::connect(r, &QNetworkReply::metaDataChanged, idleTimer, [idleTimer] { idleTimer->start(); });
    QObject::connect(r, &QNetworkReply::uploadProgress, idleTimer, [idleTimer] { idleTimer->start(); });
    auto onProgress = job->onProgress;
    QObject::connect(r, &QNetworkReply::downloadProgress, idleTimer, [idleTimer, onProgress](qint64 received, qint64 total) {
        idleTimer->start();
        if (onProgress)
            onProgress(received, total);
    });
    // Each chunk is counted before it is kept; the first chunk that crosses the limit aborts the
    // reply. Example: limit 100 with chunks of 60 and 50 keeps 60 and aborts on the second.
    QObject::connect(r, &QNetworkReply::readyRead, r, [r, state, limit] {
        if (state->tooLarge || state->writeFailed)
            return;
        const QByteArray chunk = r->readAll();
        state->received += chunk.size();
        if (state->received > limit) {
            state->tooLarge = true;
            r->abort();
            return;
        }
        if (state->file) {
            // A short write to the save file aborts the download.
            if (state->file->write(chunk) != chunk.size()) {
                state->writeFailed = true;
                r->abort();
            }
        } else {
            state->body.append(chunk);
        }
    });
    if (job->token)
        QObject::connect(job->token.get(), &CancelToken::cancelled, r, [r, state] {
            state->cancelled = true;
            r->abort();
        });
    idle.start();
    // Checked after connecting, because a cancel that came earlier has already emitted its only
    // signal.
    if (job->token && job->token->isCancelled()) {
        state->cancelled = true;
        r->abort();
    }
    if (!r->isFinished())
        co_await r;
    idle.stop();

    const QVariant statusAttribute = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const std::optional<int> status = statusAttribute.isValid() ? std::optional(statusAttribute.toInt()) : std::nullopt;
    const QUrl &url = job->url;
    // Every failure goes through fail, so each message is scrubbed with the secret taken before
    // the request.
    const auto fail = [&url, &proxySecret](HttpErrorKind kind, std::optional<int> code, QString message,
                                           bool retryable, bool proxyFailed = false) {
        return Attempt{std::unexpected(HttpError{kind, code, scrub(std::move(message), url, proxySecret)}), proxyFailed,
                       retryable};
    };

    // Causes are checked in this order, cancel, timeout, size, write, because an abort for any of
    // them also leaves a reply error that would otherwise be reported instead.
    if (state->cancelled || (job->token && job->token->isCancelled()))
        co_return fail(HttpErrorKind::cancel, std::nullopt, cancelError().message, false);
    if (state->timedOut) {
        const auto kind = state->sent ? HttpErrorKind::receiveTimeout : HttpErrorKind::connectionTimeout;
        co_return fail(kind, status,
                       QStringLiteral("no answer from [%1] within [%2]").arg(host, millis(settings.timeout)), true);
    }
    if (state->tooLarge)
        co_return fail(HttpErrorKind::badResponse, status,
                       QStringLiteral("the response from [%1] is larger than [%2] bytes").arg(host).arg(limit), false);
    if (state->writeFailed)
        co_return fail(
            HttpErrorKind::invalidRequest, std::nullopt,
            QStringLiteral("could not write the file [%1]: %2").arg(*job->savePath, state->file->errorString()), false);

    const auto error = r->error();
    // Success needs both no network error and a 2xx status; any other reply that carries a status
    // is handled as badResponse below.
    if (error == QNetworkReply::NoError && status && *status >= 200 && *status < 300) {
        // Picks up data that arrived after the last readyRead.
        if (!state->tooLarge && !state->writeFailed && r->bytesAvailable() > 0) {
            const QByteArray rest = r->readAll();
            if (state->file)
                state->file->write(rest);
            else
                state->body.append(rest);
        }
        HttpResponse response;
        response.statusCode = *status;
        for (const auto &h : r->rawHeaderPairs())
            response.headers.append(h);
        if (state->file) {
            if (!state->file->commit())
                co_return fail(
                    HttpErrorKind::invalidRequest, std::nullopt,
                    QStringLiteral("could not write the file [%1]: %2").arg(*job->savePath, state->file->errorString()),
                    false);
        } else {
            response.bytes = std::move(state->body);
        }
        // Parsing does not throw; a discarded value marks invalid json. Text is decoded as UTF-8
        // both for the text type and when no type was given.
        if (job->responseType == ResponseType::json) {
            response.json = nlohmann::json::parse(response.bytes.begin(), response.bytes.end(), nullptr, false);
            if (response.json.is_discarded())
                co_return fail(HttpErrorKind::badResponse, status,
                               QStringLiteral("the response from [%1] is not valid json").arg(host), false);
        } else if (job->responseType != ResponseType::bytes) {
            response.text = QString::fromUtf8(response.bytes);
        }
        co_return Attempt{std::move(response)};
    }
    if (status) {
        const QString reason = r->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        const HttpError e{HttpErrorKind::badResponse, status, QString()};
        // The status text is the server's own: a proxy may put the credentials it was sent there.
        co_return fail(e.kind, status,
                       QStringLiteral("[%1] answered with status [%2 %3]").arg(host).arg(*status).arg(reason).trimmed(),
                       isRetryable(e));
    }
    const QString message = QStringLiteral("request to [%1] failed: %2").arg(host, r->errorString());
    // Proxy errors are flagged proxyFailed, so attempt switches to the direct route.
    if (isProxyError(error))
        co_return fail(HttpErrorKind::connectionError, std::nullopt, message, true, true);
    switch (error) {
    case QNetworkReply::TimeoutError:
        co_return fail(HttpErrorKind::connectionTimeout, std::nullopt, message, true);
    case QNetworkReply::SslHandshakeFailedError:
        // A failed TLS handshake is retried like a connection error.
        co_return fail(HttpErrorKind::badCertificate, std::nullopt, message, true);
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
        co_return fail(HttpErrorKind::badResponse, std::nullopt, message, true);
    // These two trigger the direct fallback only on the proxy route, so a direct attempt never
    // falls back again.
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ConnectionRefusedError:
        // A local proxy that drops the connection before answering shows as a closed host.
        co_return fail(HttpErrorKind::connectionError, std::nullopt, message, true, route == HttpRoute::both);
    default:
        co_return fail(HttpErrorKind::connectionError, std::nullopt, message, true);
    }
}

} // namespace wendrake
