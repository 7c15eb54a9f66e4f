#include "core/http_client/app_http_client.h"
#include "core/http_client/http_client_provider.h"
#include "features/settings/data/config_options.h"

#include "core/app_info/app_info.h"
#include "core/logger/log_ring.h"
#include "core/logger/log_setup.h"
#include "loopback_servers.h"
#include "../preferences/preferences_fixture.h"
#include "support/test_app_info.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace wendrake::test {
namespace {

const QString agent = QStringLiteral("QuorvelNext/1.0 (linux) like ClashMeta v2ray sing-box");

HttpClientSettings fast()
{
    HttpClientSettings s;
    s.timeout = 300ms;
    s.probeTimeout = 1s;
    s.retryDelays = {10ms, 20ms, 30ms};
    return s;
}

class HttpClientTest : public ::testing::Test {
protected:
    // Our core runs unless a test stops it: only then is the mixed port its proxy.
    HttpClientTest() { client.setCoreRunning(true); }

    HttpResult<HttpResponse> get(const QByteArray &url, GetOptions options = {})
    {
        return run(client.get(QUrl(QString::fromLatin1(url)), std::move(options)));
    }

    OriginServer origin;
    ProxyServer proxy;
    AppHttpClient client{agent, fast()};
};

TEST_F(HttpClientTest, ProductionDefaults)
{
    const HttpClientSettings defaults;
    EXPECT_EQ(defaults.timeout, 15s);
    EXPECT_EQ(defaults.probeTimeout, 5s);
    EXPECT_EQ(defaults.retryDelays, (std::array<std::chrono::milliseconds, 3>{1s, 2s, 3s}));
}

TEST_F(HttpClientTest, RouteFollowsTheProbe)
{
    client.setProxyPort(closedPort());
    QElapsedTimer clock;
    clock.start();
    auto direct = get(origin.url("/ok"), {.responseType = ResponseType::plain});
    // A refused probe does not wait for its time-out.
    EXPECT_LT(clock.elapsed(), 500);
    ASSERT_TRUE(direct) << direct.error().message.toStdString();
    EXPECT_EQ(direct->text, u"hello");
    EXPECT_TRUE(proxy.requests.isEmpty());
    EXPECT_EQ(origin.requests.last().target, "/ok");

    client.setProxyPort(proxy.port());
    auto proxied = get(origin.url("/json"), {.responseType = ResponseType::json});
    ASSERT_TRUE(proxied) << proxied.error().message.toStdString();
    EXPECT_EQ(proxied->json["a"], 1);
    ASSERT_EQ(proxy.requests.size(), 1);
    EXPECT_EQ(proxy.requests[0].target, origin.url("/json"));
}

TEST_F(HttpClientTest, AListenerOnTheMixedPortWhileOurCoreIsStoppedReceivesNothing)
{
    proxy.secret = "Canary-7f3a";
    client.setProxySecret(QStringLiteral("Canary-7f3a"));
    client.setProxyPort(proxy.port());
    client.setCoreRunning(false);
    for (const QByteArray &path : {QByteArray("/ok"), QByteArray("/status/503")})
        get(origin.url(path));
    EXPECT_EQ(proxy.connections, 0) << "not even a probe";
    EXPECT_TRUE(proxy.received.isEmpty());
    EXPECT_EQ(origin.count("/ok"), 1);

    client.setCoreRunning(true);
    ASSERT_TRUE(get(origin.url("/ok")));
    EXPECT_FALSE(proxy.requests.isEmpty()) << "through the proxy once our core runs";
    EXPECT_EQ(origin.count("/ok"), 2);
}

TEST_F(HttpClientTest, FailingProxyFallsBackToDirect)
{
    proxy.failing = true;
    client.setProxyPort(proxy.port());
    auto result = get(origin.url("/ok"), {.responseType = ResponseType::plain});
    ASSERT_TRUE(result) << result.error().message.toStdString();
    EXPECT_EQ(result->text, u"hello");
    EXPECT_EQ(origin.count("/ok"), 1);
}

TEST_F(HttpClientTest, ProxyPasswordIsSentToTheLocalProxy)
{
    proxy.secret = "p@ss:word";
    client.setProxyPort(proxy.port());
    client.setProxySecret(QStringLiteral("p@ss:word"));
    EXPECT_EQ(client.proxyRule(HttpRoute::both),
              QStringLiteral("PROXY quorvel:p@ss:word@localhost:%1; DIRECT").arg(proxy.port()));
    auto result = get(origin.url("/ok"));
    ASSERT_TRUE(result) << result.error().message.toStdString();
    EXPECT_EQ(proxy.requests.last().header("Proxy-Authorization"),
              "Basic " + QByteArray("quorvel:p@ss:word").toBase64());

    client.setProxySecret(QString());
    EXPECT_EQ(client.proxyRule(HttpRoute::both), QStringLiteral("PROXY localhost:%1; DIRECT").arg(proxy.port()));
    EXPECT_EQ(client.proxyRule(HttpRoute::direct), u"DIRECT");
}

TEST_F(HttpClientTest, RetriesRetryableAnswersOnly)
{
    client.setProxyPort(closedPort());
    auto unavailable = get(origin.url("/status/503"));
    ASSERT_FALSE(unavailable);
    EXPECT_EQ(unavailable.error().kind, HttpErrorKind::badResponse);
    EXPECT_EQ(unavailable.error().statusCode, 503);
    EXPECT_EQ(origin.count("/status/503"), 4);

    EXPECT_FALSE(get(origin.url("/status/404")));
    EXPECT_EQ(origin.count("/status/404"), 1);

    QTemporaryDir dir;
    auto once =
        run(client.download(QUrl(QString::fromLatin1(origin.url("/status/500"))), dir.filePath("f"), {.retry = false}));
    ASSERT_FALSE(once);
    EXPECT_EQ(origin.count("/status/500"), 1);
    EXPECT_FALSE(QFile::exists(dir.filePath("f")));

    // Qt may resend once by itself on a dropped connection, so at least our 4 attempts arrive.
    auto reset = get(origin.url("/reset"));
    ASSERT_FALSE(reset);
    EXPECT_EQ(reset.error().kind, HttpErrorKind::connectionError);
    EXPECT_GE(origin.count("/reset"), 4);
}

TEST_F(HttpClientTest, CancelEndsAsCancel)
{
    client.setProxyPort(closedPort());
    HttpClientSettings slow = fast();
    slow.timeout = 5s;
    slow.retryDelays = {2s, 2s, 2s};
    AppHttpClient patient(agent, slow);

    for (const QByteArray path : {"/hang", "/status/503"}) {
        auto token = CancelToken::create();
        QTimer::singleShot(150ms, token.get(), [token] { token->cancel(); });
        QElapsedTimer clock;
        clock.start();
        auto result = run(patient.get(QUrl(QString::fromLatin1(origin.url(path))), {.cancelToken = token}));
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, HttpErrorKind::cancel) << path.constData();
        EXPECT_LT(clock.elapsed(), 1500) << path.constData();
        EXPECT_EQ(origin.count(path), 1);
    }
}

TEST_F(HttpClientTest, UserAgentOnTheWire)
{
    client.setProxyPort(closedPort());
    const struct {
        std::optional<QByteArray> callerAgent;
        QByteArray sent;
    } cases[] = {
        {std::nullopt, agent.toUtf8()},
        {"MyAgent/2", "MyAgent/2"},
        {"  ", agent.toUtf8()},
        {"Mozilla/5.0", agent.toUtf8()},
    };
    for (const auto &c : cases) {
        GetOptions options;
        if (c.callerAgent)
            options.headers.append({"user-AGENT", *c.callerAgent});
        ASSERT_TRUE(get(origin.url("/ok"), options));
        EXPECT_EQ(origin.requests.last().header("User-Agent"), c.sent) << c.callerAgent.value_or("none").constData();
    }
}

TEST_F(HttpClientTest, UserInfoBecomesDecodedBasicCredentials)
{
    client.setProxyPort(closedPort());
    const QByteArray url = "http://us%40er:p%3As%25s%20w@127.0.0.1:" + QByteArray::number(origin.port()) + "/ok";
    ASSERT_TRUE(get(url));
    EXPECT_EQ(origin.requests.last().header("authorization"), "Basic " + QByteArray("us@er:p:s%s w").toBase64());
}

TEST_F(HttpClientTest, HangingServerHitsTheTimeout)
{
    client.setProxyPort(closedPort());
    QElapsedTimer clock;
    clock.start();
    auto result = get(origin.url("/hang"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, HttpErrorKind::receiveTimeout);
    EXPECT_EQ(origin.count("/hang"), 4);
    EXPECT_LT(clock.elapsed(), 3000);
}

TEST_F(HttpClientTest, HugeBodiesAndBadInputFailCleanly)
{
    HttpClientSettings small = fast();
    small.maxBodyBytes = 1024;
    AppHttpClient limited(agent, small);
    limited.setProxyPort(closedPort());
    origin.bigSize = 200000;
    auto big = run(limited.get(QUrl(QString::fromLatin1(origin.url("/big")))));
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().kind, HttpErrorKind::badResponse);
    EXPECT_EQ(origin.count("/big"), 1);

    for (const char *bad : {"", "not a url", "http://", "ftp://127.0.0.1/x", "http://[::1"}) {
        auto result = get(bad);
        ASSERT_FALSE(result) << bad;
        EXPECT_EQ(result.error().kind, HttpErrorKind::invalidRequest) << bad;
    }

    auto notJson = get(origin.url("/ok"), {.responseType = ResponseType::json});
    ASSERT_FALSE(notJson);
    EXPECT_EQ(notJson.error().kind, HttpErrorKind::badResponse);
}

TEST_F(HttpClientTest, DownloadWritesTheFileWithProgress)
{
    client.setProxyPort(closedPort());
    QTemporaryDir dir;
    qint64 lastReceived = -1, lastTotal = -1;
    auto result = run(client.download(QUrl(QString::fromLatin1(origin.url("/big"))), dir.filePath("body"),
                                      {.onProgress = [&](qint64 r, qint64 t) {
                                          lastReceived = r;
                                          lastTotal = t;
                                      }}));
    ASSERT_TRUE(result) << result.error().message.toStdString();
    EXPECT_EQ(readFile(dir.filePath("body")), QByteArray(origin.bigSize, 'x'));
    EXPECT_EQ(lastReceived, origin.bigSize);
    EXPECT_EQ(lastTotal, origin.bigSize);

    auto token = CancelToken::create();
    QTimer::singleShot(100ms, token.get(), [token] { token->cancel(); });
    auto cancelled = run(
        client.download(QUrl(QString::fromLatin1(origin.url("/hang"))), dir.filePath("never"), {.cancelToken = token}));
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().kind, HttpErrorKind::cancel);
    EXPECT_FALSE(QFile::exists(dir.filePath("never")));
}

TEST_F(HttpClientTest, CredentialsStayOutOfLogsAndErrors)
{
    LogCapture logs;
    proxy.secret = "Pr0xySecret";
    client.setProxySecret(QStringLiteral("Pr0xySecret"));
    client.setProxyPort(proxy.port());
    QStringList texts;
    const QByteArray withUser = "http://alice:S3cr%21t@127.0.0.1:";
    for (const QByteArray &url :
         {withUser + QByteArray::number(origin.port()) + "/status/404",
          withUser + QByteArray::number(closedPort()) + "/ok", withUser + QByteArray::number(origin.port()) + "/ok"}) {
        auto result = get(url);
        if (!result)
            texts.append(result.error().toString());
    }
    ASSERT_EQ(texts.size(), 2);
    texts.append(logs.texts());
    for (const QString &text : texts)
        for (const char *secret : {"S3cr", "alice", "Pr0xySecret"})
            EXPECT_FALSE(text.contains(QLatin1String(secret))) << text.toStdString();
}

TEST_F(HttpClientTest, ARefusingProxyCarriesTheLanPasswordNowhere)
{
    const QString canary = QStringLiteral("Lan-Canary-91d2");
    QTemporaryDir home;
    const QString logPath = home.filePath(QStringLiteral("app.log"));
    logStart();
    logAddFile(logPath);
    logRing().clear();
    // The answer names the credentials it was sent, in the clear and as the Basic token.
    proxy.refusal = "Proxy Authentication Required quorvel:" + canary.toUtf8() + " " +
                    ("quorvel:" + canary.toUtf8()).toBase64();
    client.setProxySecret(canary);
    client.setProxyPort(proxy.port());

    QStringList texts;
    for (const QByteArray &path : {QByteArray("/ok"), QByteArray("/json")}) {
        // Refused by the proxy, the request may still succeed directly; what it says either way is checked.
        auto result = get(origin.url(path));
        const QString error = result ? QStringLiteral("none") : result.error().toString();
        texts << error;
        // What a caller does with the outcome of a download.
        appLogger(QStringLiteral("Download")).error(QStringLiteral("download ended"), error);
    }
    EXPECT_GE(proxy.requests.size(), 2) << "the refusal was really sent";
    for (const LogRecord &record : logRing().records())
        texts << formatRecord(record) + QStringLiteral(" | ") + record.error.value_or(QString());
    logfile::reset();
    const QString file = QString::fromUtf8(readFile(logPath));
    EXPECT_TRUE(file.contains(QStringLiteral("download ended"))) << "the file sink was on";
    texts << file;
    for (const QString &text : texts) {
        EXPECT_FALSE(text.contains(canary)) << text.toStdString();
        EXPECT_FALSE(text.contains(QString::fromLatin1(("quorvel:" + canary.toUtf8()).toBase64())))
            << text.toStdString();
    }
}

class HttpClientProviderTest : public PreferencesFixture {};

TEST_F(HttpClientProviderTest, FollowsPortAndSecretOptions)
{
    auto container = std::make_unique<ProviderContainer>(std::vector<Override>{
        appDirectoriesProvider.overrideWithValue(Directories{QDir(dirPath()), QDir::temp(), QDir(dirPath())}),
        appInfoProvider.overrideWithValue(testAppInfo())});
    ASSERT_TRUE(openStore(*container));
    LogCapture logs;
    auto client = container->read(httpClientProvider);
    EXPECT_EQ(client->userAgent(), u"QuorvelNext/2.0 (linux) like ClashMeta v2ray sing-box");
    EXPECT_EQ(client->proxyPort(), 12334);
    EXPECT_FALSE(client->coreRunning());
    container->read(coreRunningProvider)->set(true);
    turn();
    EXPECT_TRUE(client->coreRunning());
    container->read(coreRunningProvider)->set(false);
    turn();
    EXPECT_FALSE(client->coreRunning());

    run(container->read(ConfigOptions::mixedPort)->update(2080));
    turn();
    EXPECT_EQ(client->proxyPort(), 2080);
    EXPECT_TRUE(logs.has(QStringLiteral("setting proxy port: [2080]")));
    EXPECT_EQ(container->read(httpClientProvider), client);

    run(container->read(ConfigOptions::lanSharingPassword)->update(QStringLiteral("pw")));
    turn();
    EXPECT_EQ(client->proxyRule(HttpRoute::both), u"PROXY localhost:2080; DIRECT");
    run(container->read(ConfigOptions::localProxyAuth)->update(true));
    turn();
    EXPECT_EQ(client->proxyRule(HttpRoute::both), u"PROXY quorvel:pw@localhost:2080; DIRECT");
    run(container->read(ConfigOptions::localProxyAuth)->update(false));
    turn();
    EXPECT_EQ(client->proxyRule(HttpRoute::both), u"PROXY localhost:2080; DIRECT");
    EXPECT_FALSE(logs.has(QStringLiteral("pw]")));
}

} // namespace
} // namespace wendrake::test
