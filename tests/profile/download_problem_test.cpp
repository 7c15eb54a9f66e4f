/*
 * Checks how download failures become DownloadProblem values and how those values are shown.
 * Problems come from two sources: a core FetchUrlResponse, classified first by its error code and
 * then by HTTP status, and an HttpFailure from the app's HTTP client, classified by status,
 * failure kind and the underlying error's type and text. Further tests cover the support detail
 * string, the ranking that picks one problem out of several, each problem's side, stop, code and
 * translated text, and how ProfileFailure presents and compares. The last test makes real failing
 * requests on loopback and checks that each lands on its expected problem.
 */
#include "profile_test_support.h"

#include "../http/loopback_servers.h"
#include "core/failure/error_presenter.h"
#include "core/http_client/app_http_client.h"
#include "core/localization/translations.h"
#include "quorvelcore/proto/qcore.pb.h"
#include "support/test_support.h"
#include "tls/tls.h"

#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace wendrake;
using namespace std::chrono_literals;

namespace {

using P = DownloadProblem;

// Casting the raw int to FetchUrlError lets a case pass numbers the enum does not name, such as 42
// below.
qcore::FetchUrlResponse answer(int error, int status)
{
    qcore::FetchUrlResponse r;
    r.set_error(qcore::FetchUrlError(error));
    r.set_statuscode(status);
    return r;
}

// Only 200 to 299 with no error count as success and give no problem; 0, 1xx, 3xx and unlisted 4xx
// such as 400 and 451 are all badStatus, while 401 and 403, 404 and 410, 429 and the whole 5xx
// range each have their own problem.
TEST(DownloadProblemTest, CoreAnswersByErrorThenByStatus)
{
    const struct {
        int error;
        int status;
        std::optional<DownloadProblem> expected;
    } cases[] = {
        {qcore::FETCH_URL_ERROR_NONE, 200, std::nullopt},
        {qcore::FETCH_URL_ERROR_NONE, 204, std::nullopt},
        {qcore::FETCH_URL_ERROR_NONE, 299, std::nullopt},
        {qcore::FETCH_URL_ERROR_NONE, 0, P::badStatus},
        {qcore::FETCH_URL_ERROR_NONE, 101, P::badStatus},
        {qcore::FETCH_URL_ERROR_NONE, 304, P::badStatus},
        {qcore::FETCH_URL_ERROR_NONE, 400, P::badStatus},
        {qcore::FETCH_URL_ERROR_NONE, 401, P::denied},
        {qcore::FETCH_URL_ERROR_NONE, 403, P::denied},
        {qcore::FETCH_URL_ERROR_NONE, 404, P::notFound},
        {qcore::FETCH_URL_ERROR_NONE, 410, P::notFound},
        {qcore::FETCH_URL_ERROR_NONE, 429, P::tooManyRequests},
        {qcore::FETCH_URL_ERROR_NONE, 451, P::badStatus},
        {qcore::FETCH_URL_ERROR_NONE, 500, P::serverError},
        {qcore::FETCH_URL_ERROR_NONE, 503, P::serverError},
        {qcore::FETCH_URL_ERROR_NONE, 599, P::serverError},
        // A transport error wins over whatever status came along.
        {qcore::FETCH_URL_ERROR_TIMEOUT, 200, P::timeout},
        {qcore::FETCH_URL_ERROR_DNS, 0, P::dns},
        {qcore::FETCH_URL_ERROR_REFUSED, 0, P::refused},
        {qcore::FETCH_URL_ERROR_RESET, 0, P::reset},
        {qcore::FETCH_URL_ERROR_UNREACHABLE, 0, P::noInternet},
        {qcore::FETCH_URL_ERROR_TLS, 0, P::tls},
        {qcore::FETCH_URL_ERROR_CERTIFICATE, 0, P::certificate},
        {qcore::FETCH_URL_ERROR_TOO_LARGE, 200, P::tooLarge},
        {qcore::FETCH_URL_ERROR_OTHER, 503, P::unknown},
        // A number a newer core may send.
        {42, 200, P::unknown},
    };
    // The error and status are printed so a failing row can be found in the table.
    for (const auto &c : cases)
        EXPECT_EQ(P::ofCore(answer(c.error, c.status)), c.expected) << c.error << " " << c.status;
}

// For badResponse the status decides; the timeout kinds and badCertificate decide by kind alone,
// even alongside a socket error reading "Connection refused". A connectionError is classified from
// its underlying error: a TLS certificate type, the message text (host lookup, unreachable,
// refused, reset, broken pipe, timed out) and OS errors. The row "certificate verify failed: timed
// out" shows certificate text is matched before timeout text. The fourth field's plain message is
// used when there is no underlying error; cancel and an unrecognised error give unknown.
TEST(DownloadProblemTest, HttpFailuresByStatusKindAndText)
{
    using K = HttpFailureKind;
    // These helpers build socket and TLS errors with no nested OS error, so only the type and
    // message text are there to classify.
    const auto socket = [](const char *m) { return HttpUnderlyingError(SocketError{QString::fromUtf8(m), {}}); };
    const auto tlsOf = [](TlsError::Type type, const char *m) {
        return HttpUnderlyingError(TlsError{type, QString::fromUtf8(m), {}});
    };
    const struct {
        HttpFailure failure;
        DownloadProblem expected;
    } cases[] = {
        {{503, K::badResponse, {}, {}}, P::serverError},
        {{401, K::badResponse, {}, {}}, P::denied},
        {{410, K::badResponse, {}, {}}, P::notFound},
        {{429, K::badResponse, {}, {}}, P::tooManyRequests},
        {{302, K::badResponse, {}, {}}, P::badStatus},
        // A 2xx status says nothing; the kind decides.
        {{200, K::connectionTimeout, {}, {}}, P::timeout},
        {{{}, K::sendTimeout, {}, {}}, P::timeout},
        {{{}, K::receiveTimeout, socket("Connection refused"), {}}, P::timeout},
        {{{}, K::badCertificate, {}, {}}, P::certificate},
        {{{}, K::connectionError, tlsOf(TlsError::Type::certificate, "self signed"), {}}, P::certificate},
        {{{}, K::connectionError, socket("Failed host lookup: 'x.invalid'"), {}}, P::dns},
        {{{}, K::connectionError, OsError{QStringLiteral("nodename nor servname provided"), 8}, {}}, P::dns},
        {{{}, K::connectionError, {}, QStringLiteral("No address associated with hostname")}, P::dns},
        {{{}, K::connectionError, socket("Network is unreachable"), {}}, P::noInternet},
        {{{}, K::connectionError, socket("No route to host"), {}}, P::noInternet},
        {{{}, K::connectionError, socket("Connection refused"), {}}, P::refused},
        {{{}, K::connectionError, socket("Connection reset by peer"), {}}, P::reset},
        {{{}, K::connectionError, {}, QStringLiteral("An existing connection was forcibly closed")}, P::reset},
        {{{}, K::connectionError, OtherError{QStringLiteral("Broken pipe")}, {}}, P::reset},
        {{{}, K::connectionError, socket("certificate verify failed: timed out"), {}}, P::certificate},
        {{{}, K::connectionError, socket("Connection timed out"), {}}, P::timeout},
        {{{}, K::connectionError, tlsOf(TlsError::Type::handshake, "WRONG_VERSION_NUMBER"), {}}, P::tls},
        {{{}, K::connectionError, tlsOf(TlsError::Type::general, "alert"), {}}, P::tls},
        {{{}, K::cancel, {}, {}}, P::unknown},
        {{{}, K::badResponse, OtherError{QStringLiteral("FormatException")}, {}}, P::unknown},
    };
    // On a mismatch the support detail is printed, showing the text the classifier saw.
    for (const auto &c : cases)
        EXPECT_EQ(P::ofHttpError(c.failure), c.expected) << DownloadProblem::detailOfHttpError(c.failure).toStdString();
}

// The detail is "HTTP <status>" for a status, "message (errno N)" for an OS error, the outer
// message then ": " and the nested detail for a socket error, and the TLS type name, message and
// the nested message without its errno for a TLS error; with nothing else, the kind's name.
TEST(DownloadProblemTest, DetailForSupport)
{
    using K = HttpFailureKind;
    const OsError os{QStringLiteral("Connection refused"), 111};
    EXPECT_EQ(P::detailOfHttpError({404, K::badResponse, {}, {}}), QStringLiteral("HTTP 404"));
    EXPECT_EQ(P::detailOfHttpError({{}, K::connectionError, os, {}}), QStringLiteral("Connection refused (errno 111)"));
    EXPECT_EQ(P::detailOfHttpError({{}, K::connectionError, SocketError{QStringLiteral("Connection failed"), os}, {}}),
              QStringLiteral("Connection failed: Connection refused (errno 111)"));
    EXPECT_EQ(P::detailOfHttpError(
                  {{}, K::connectionError, TlsError{TlsError::Type::handshake, QStringLiteral("bad"), os}, {}}),
              QStringLiteral("TlsHandshakeError: bad: Connection refused"));
    EXPECT_EQ(P::detailOfHttpError({{}, K::cancel, {}, {}}), QStringLiteral("cancel"));
    EXPECT_EQ(P::detailOfHttpError({{}, K::connectionTimeout, {}, {}}), QStringLiteral("connectionTimeout"));
}

// mostTelling picks one problem from several: serverError beats timeout and dns, reset beats
// timeout, and an empty list gives unknown.
TEST(DownloadProblemTest, RankingPropertiesAndTexts)
{
    const std::vector<DownloadProblem> some{P::timeout, P::dns, P::serverError};
    EXPECT_EQ(P::mostTelling(some), P::serverError);
    EXPECT_EQ(P::mostTelling({}), P::unknown);
    const std::vector<DownloadProblem> network{P::timeout, P::reset};
    EXPECT_EQ(P::mostTelling(network), P::reset);

    const struct {
        DownloadProblem p;
        DownloadProblemSide side;
        std::optional<int> stop;
        const char *code;
        bool mayPass;
    } table[] = {
        {P::serverError, DownloadProblemSide::provider, 2, "?", true},
        {P::notFound, DownloadProblemSide::subscription, 2, "?", false},
        {P::denied, DownloadProblemSide::subscription, 2, "?", false},
        {P::tooManyRequests, DownloadProblemSide::provider, 2, "?", true},
        {P::badStatus, DownloadProblemSide::provider, 2, "?", false},
        {P::tooLarge, DownloadProblemSide::provider, 2, "TOO_LARGE", false},
        {P::noInternet, DownloadProblemSide::network, 0, "NET_OFFLINE", true},
        {P::dns, DownloadProblemSide::network, 1, "DNS_NOT_FOUND", true},
        {P::certificate, DownloadProblemSide::network, 1, "TLS_CERT", false},
        {P::reset, DownloadProblemSide::network, 1, "CONN_RESET", true},
        {P::tls, DownloadProblemSide::network, 1, "TLS_FAILED", true},
        {P::refused, DownloadProblemSide::provider, 2, "CONN_REFUSED", true},
        {P::timeout, DownloadProblemSide::network, 1, "NET_TIMEOUT", true},
        {P::unknown, DownloadProblemSide::unknown, std::nullopt, "UNKNOWN", true},
    };
    // The table needs one row per problem and, by the check in the loop, must follow the enum's
    // order, so a new problem needs its row inserted at its own position.
    ASSERT_EQ(std::size(table), std::size_t(DownloadProblem::count));
    const Translations t;
    for (int i = 0; i < DownloadProblem::count; ++i) {
        const auto &row = table[i];
        EXPECT_EQ(int(row.p), i);
        EXPECT_EQ(row.p.side(), row.side) << row.p.name().toStdString();
        EXPECT_EQ(row.p.failedStop(), row.stop) << row.p.name().toStdString();
        EXPECT_EQ(row.p.code(), QLatin1String(row.code)) << row.p.name().toStdString();
        EXPECT_EQ(row.p.mayPass(), row.mayPass) << row.p.name().toStdString();
        const auto text = row.p.text(t);
        EXPECT_FALSE(text.title.isEmpty() || text.why.isEmpty() || text.tips.isEmpty()) << row.p.name().toStdString();
    }
    // A problem whose code is "?" takes the HTTP status instead when one is passed, so denied with
    // 403 gives "403".
    EXPECT_EQ(P(P::denied).code(403), QStringLiteral("403"));
    // Without a status the why text still shows a code, 0 for badStatus and 500 for serverError; a
    // passed status, 502 below, replaces it.
    EXPECT_EQ(P(P::badStatus).text(t).why,
              QStringLiteral("The VPN provider’s server answered with an unexpected error (code 0)."));
    EXPECT_EQ(P(P::serverError).text(t).why,
              QStringLiteral("Your VPN provider’s server answered with an error (code 500). Your device and the app "
                             "are fine."));
    EXPECT_EQ(P(P::serverError).text(t, 502).why.contains(QStringLiteral("(code 502)")), true);
    EXPECT_EQ(P(P::tooManyRequests).text(t).tips, QStringList{QStringLiteral("Wait a few minutes, then try again")});
    // present turns a side into its short label.
    EXPECT_EQ(present(DownloadProblemSide::network, t), QStringLiteral("Your connection"));
}

TEST(DownloadProblemTest, ProfileFailuresPresentThemselves)
{
    const Translations t;
    // A download failure's message is the why text, a bulleted tip list, "Error code:" with the
    // status or the problem's code, and "Details:" with the detail when one is given; without a
    // detail it ends at the code.
    EXPECT_EQ(ProfileFailure::download(P::notFound, 404, QStringLiteral("HTTP 404")).present(t),
              (PresentationPair{QStringLiteral("Subscription not found"),
                                QStringLiteral("There’s no subscription at this link.\n\n"
                                               "• Check that you copied the whole link\n"
                                               "• Ask your VPN provider for a new link: the subscription may have "
                                               "been removed\n\n"
                                               "Error code: 404\n\nDetails:\nHTTP 404")}));
    const auto noDetail = ProfileFailure::download(P::dns).present(t);
    EXPECT_TRUE(noDetail.message->endsWith(QStringLiteral("Error code: DNS_NOT_FOUND")))
        << noDetail.message->toStdString();

    // The other failures have a fixed title and either no message or the text they were made with.
    EXPECT_EQ(ProfileFailure::unexpected(Error("boom")).present(t),
              (PresentationPair{QStringLiteral("Unexpected error"), std::nullopt}));
    EXPECT_EQ(ProfileFailure::notFound().present(t),
              (PresentationPair{QStringLiteral("Profile not found"), std::nullopt}));
    EXPECT_EQ(ProfileFailure::invalidConfig(QStringLiteral("bad outbound")).present(t),
              (PresentationPair{QStringLiteral("Invalid configuration"), QStringLiteral("bad outbound")}));
    // With a config option failure attached, invalidConfig presents exactly as that failure does.
    EXPECT_EQ(ProfileFailure::invalidConfig(std::nullopt, ConfigOptionFailure::unexpected()).present(t),
              ConfigOptionFailure::unexpected().present(t));
    EXPECT_EQ(ProfileFailure::cancelByUser(QStringLiteral("stopped")).present(t),
              (PresentationPair{QStringLiteral("Canceled by user"), QStringLiteral("stopped")}));

    // toString names the problem and writes a missing status as null.
    EXPECT_EQ(ProfileFailure::download(P::timeout, std::nullopt, QStringLiteral("x")).toString(),
              QStringLiteral("ProfileFailure.download(problem: DownloadProblem.timeout, statusCode: null, detail: x)"));
    EXPECT_EQ(ProfileFailure::notFound().toString(), QStringLiteral("ProfileFailure.notFound()"));

    // Kinds for reporting; an unexpected failure wrapping a profile failure presents the inner one.
    EXPECT_EQ(Error(ProfileFailure::download(P::dns)).failureKind(), FailureKind::expected);
    // Download failures count as expected and notFound has kind none, while the unexpected wrapper
    // keeps kind unexpected whatever it holds.
    EXPECT_EQ(Error(ProfileFailure::notFound()).failureKind(), FailureKind::none);
    const Error wrapped(ProfileFailure::unexpected(Error(ProfileFailure::notFound())));
    EXPECT_EQ(wrapped.failureKind(), FailureKind::unexpected);
    EXPECT_EQ(ErrorPresenter::errorToPair(t, wrapped), ProfileFailure::notFound().present(t));
    // fromError gets the ProfileFailure back out of an Error.
    EXPECT_EQ(ProfileFailure::fromError(Error(ProfileFailure::notFound())), ProfileFailure::notFound());
    // Two unexpected failures are equal when their wrapped errors are, and differ when the
    // messages differ.
    EXPECT_EQ(ProfileFailure::unexpected(Error("a")), ProfileFailure::unexpected(Error("a")));
    EXPECT_NE(ProfileFailure::unexpected(Error("a")), ProfileFailure::unexpected(Error("b")));
}

// ---- real requests on loopback, through the application's HTTP client ----

class LoopbackClassificationTest : public ::testing::Test {
protected:
    // Both clients get a proxy port taken from test::closedPort().
    LoopbackClassificationTest()
    {
        client.setProxyPort(test::closedPort());
        patient.setProxyPort(test::closedPort());
    }
    // A 400 ms timeout fails the hanging route quickly, and three 1 ms retry delays keep retries
    // from slowing the test.
    static HttpClientSettings fast()
    {
        HttpClientSettings s;
        s.timeout = 400ms;
        s.probeTimeout = 1s;
        s.retryDelays = {1ms, 1ms, 1ms};
        return s;
    }
    // Runs the GET to completion; a success is recorded as a test failure and an empty HttpFailure
    // is returned, so the caller's check fails as well.
    HttpFailure failureOf(const QString &url, AppHttpClient &through)
    {
        auto result = test::run(through.get(QUrl(url)));
        if (result) {
            ADD_FAILURE() << url.toStdString() << " succeeded";
            return {};
        }
        return HttpFailure::of(result.error());
    }
    AppHttpClient client{QStringLiteral("test"), fast()};
    // A name lookup may take longer than the fast client waits for anything.
    AppHttpClient patient{QStringLiteral("test"), [] {
                              HttpClientSettings s = fast();
                              s.timeout = 10s;
                              return s;
                          }()};
};

// Covers statuses from the origin server, a hang that hits the fast client's timeout, a closed
// port, a name that cannot resolve, a plain server answering a TLS handshake and a TLS server with
// an untrusted certificate.
TEST_F(LoopbackClassificationTest, RealFailuresReachTheirProblems)
{
    test::OriginServer origin;
    const auto at = [&](const char *path) { return QString::fromLatin1(origin.url(path)); };

    // Garbage where a TLS server hello belongs.
    QTcpServer plain;
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost));
    // Answers every connection with plain HTTP text and closes it, so the client's TLS handshake
    // gets bytes it cannot read; that case expects tls, not certificate.
    QObject::connect(&plain, &QTcpServer::newConnection, &plain, [&plain] {
        while (QTcpSocket *s = plain.nextPendingConnection()) {
            s->write("HTTP/1.1 400 Bad Request\r\n\r\nnot tls at all\r\n");
            s->disconnectFromHost();
        }
    });

    // A real TLS server whose self-signed certificate the client does not trust.
    auto identity = devcore::makeSelfSigned("loopback", devcore::CertificateUse::server);
    // The certificate is made on the spot and signed by itself, so the client has no trusted root
    // for it and the case expects certificate.
    ASSERT_TRUE(identity.has_value()) << identity.error();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(QByteArray::fromStdString(identity->certificatePem)));
    tls.setPrivateKey(QSslKey(QByteArray::fromStdString(identity->privateKeyPem), QSsl::Rsa));
    QSslServer secure;
    secure.setSslConfiguration(tls);
    ASSERT_TRUE(secure.listen(QHostAddress::LocalHost));

    const struct {
        QString url;
        DownloadProblem expected;
        // Selects the patient client, for the one case that needs a name lookup.
        bool lookup = false;
    } cases[] = {
        {at("/status/503"), P::serverError},
        {at("/status/404"), P::notFound},
        {at("/status/403"), P::denied},
        {at("/status/429"), P::tooManyRequests},
        {at("/status/418"), P::badStatus},
        {at("/hang"), P::timeout},
        {QStringLiteral("http://127.0.0.1:%1/").arg(test::closedPort()), P::refused},
        // The host's own words must not pass for the cause.
        {QStringLiteral("http://refused.certificate.invalid/"), P::dns, true},
        {QStringLiteral("https://127.0.0.1:%1/").arg(plain.serverPort()), P::tls},
        {QStringLiteral("https://127.0.0.1:%1/").arg(secure.serverPort()), P::certificate},
    };
    for (const auto &c : cases) {
        // The fast client serves every case without lookup set; on a mismatch the URL and the
        // support detail are printed.
        const HttpFailure f = failureOf(c.url, c.lookup ? patient : client);
        EXPECT_EQ(P::ofHttpError(f), c.expected)
            << c.url.toStdString() << " → " << P::detailOfHttpError(f).toStdString();
    }
}

} // namespace
