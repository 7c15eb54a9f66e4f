#pragma once

// AppHttpClient: the application's one HTTP client.
//
// While the application's own core runs, every request probes 127.0.0.1 on the core's mixed port;
// when the port answers, the request goes through that local proxy and falls back to a direct
// connection when the proxy fails, otherwise it goes directly. While the core is stopped, whatever
// listens on that port is not ours: requests go directly and the proxy's password stays here. The application's User-Agent is sent unless the caller sets its own; user
// information in the URL becomes Basic credentials; failed requests are retried up to 3 times.

#include "core/http_client/http_error.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace wendrake {

// Cancels the requests it was handed to; once cancelled it stays so.
class CancelToken : public QObject {
    Q_OBJECT
public:
    static std::shared_ptr<CancelToken> create();
    bool isCancelled() const { return m_cancelled; }
    void cancel();
signals:
    void cancelled();

private:
    bool m_cancelled = false;
};

enum class ResponseType { json, plain, bytes };

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpResponse {
    int statusCode = 0;
    HttpHeaders headers;
    QByteArray bytes;
    // Filled by the response type asked for.
    QString text;
    nlohmann::json json;
    std::optional<QByteArray> header(const QByteArray &name) const;
};

template <typename T> using HttpResult = std::expected<T, HttpError>;

struct HttpClientSettings {
    // Connect, send and receive: each phase fails when nothing moves for this long.
    std::chrono::milliseconds timeout{15000};
    std::chrono::milliseconds probeTimeout{5000};
    std::array<std::chrono::milliseconds, 3> retryDelays{std::chrono::seconds(1), std::chrono::seconds(2),
                                                         std::chrono::seconds(3)};
    // Bodies held in memory beyond this fail rather than exhaust it.
    qint64 maxBodyBytes = 64LL * 1024 * 1024;
    qint64 maxDownloadBytes = 4LL * 1024 * 1024 * 1024;
};

struct GetOptions {
    std::shared_ptr<CancelToken> cancelToken = {};
    std::optional<ResponseType> responseType = {};
    HttpHeaders headers = {};
    // A body beyond this fails; none keeps the client's limit.
    std::optional<qint64> maxBodyBytes = {};
};

struct DownloadOptions {
    std::shared_ptr<CancelToken> cancelToken = {};
    // (received, total); total is -1 when the server does not say.
    std::function<void(qint64, qint64)> onProgress = {};
    bool retry = true;
    HttpHeaders headers = {};
};

enum class HttpRoute { direct, both };

class AppHttpClient : public QObject {
    Q_OBJECT
public:
    static constexpr int maxRetries = 3;

    explicit AppHttpClient(QString userAgent, HttpClientSettings settings = {}, QObject *parent = nullptr);
    ~AppHttpClient() override;

    void setProxyPort(int port);
    // Whether the application's own core runs and so owns the mixed port.
    void setCoreRunning(bool running);
    bool coreRunning() const { return m_coreRunning; }
    // Empty when the local proxy has no authentication.
    void setProxySecret(QString secret);
    int proxyPort() const { return m_port; }
    const QString &userAgent() const { return m_userAgent; }
    const HttpClientSettings &settings() const { return m_settings; }

    // "DIRECT", or "PROXY [quorvel:<secret>@]localhost:<port>; DIRECT".
    QString proxyRule(HttpRoute route) const;

    QCoro::Task<HttpResult<HttpResponse>> get(QUrl url, GetOptions options = {});
    // The body goes to the file at savePath, which is only replaced when the whole body arrived.
    QCoro::Task<HttpResult<HttpResponse>> download(QUrl url, QString savePath, DownloadOptions options = {});

    // True when a TCP connection to 127.0.0.1:port is established within the probe time-out.
    QCoro::Task<bool> isPortOpen(int port) const;

    // Whether a failed attempt may be tried again.
    static bool isRetryable(const HttpError &error);
    // The headers a request carries: the caller's, the User-Agent rule, Basic credentials.
    HttpHeaders requestHeaders(const QUrl &url, const HttpHeaders &callerHeaders) const;

private:
    struct Job;
    struct Attempt;
    static QCoro::Task<HttpResult<HttpResponse>> run(QPointer<AppHttpClient> self, std::shared_ptr<Job> job);
    static QCoro::Task<Attempt> attempt(QPointer<AppHttpClient> self, std::shared_ptr<Job> job, HttpRoute route);
    static QCoro::Task<Attempt> send(QPointer<AppHttpClient> self, std::shared_ptr<Job> job, HttpRoute route);
    // The text without the URL's credentials and the proxy's password in any form they travel in.
    static QString scrub(QString text, const QUrl &url, const QString &proxySecret);

    QString m_userAgent;
    HttpClientSettings m_settings;
    QNetworkAccessManager *m_direct;
    QNetworkAccessManager *m_both;
    int m_port = 0;
    bool m_coreRunning = false;
    QString m_secret;
};

} // namespace wendrake
