// The phone-import server on 127.0.0.1 with real HTTP requests: its protocol, limits, lock and
// headers; the page; the local-network test.
#include "http_exchange.h"

#include "features/profile/add/phone_import/local_network.h"
#include "features/profile/add/phone_import/phone_import_server.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using test::HttpConnection;
using test::HttpReply;

// The intro carries markup and the hint carries a quote that would close an attribute, so the page
// test can see that every text is escaped.
PhoneImportTexts sampleTexts()
{
    PhoneImportTexts t;
    t.title = QStringLiteral("Send to Wendrake on your TV");
    t.intro = QStringLiteral("Add a subscription <script>alert(1)</script> & more");
    t.networkTitle = QStringLiteral("Join the same Wi-Fi");
    t.copyTitle = QStringLiteral("Copy your link");
    t.pasteTitle = QStringLiteral("Paste it here");
    t.confirmTitle = QStringLiteral("Confirm on the TV");
    t.label = QStringLiteral("Subscription link");
    t.hint = QStringLiteral("Paste a subscription link or config\" onfocus=\"x");
    t.send = QStringLiteral("Send to TV");
    t.sentTitle = QStringLiteral("Sent to your TV");
    t.sent = QStringLiteral("Now press Import on the TV to add it.");
    t.empty = QStringLiteral("Paste a link first.");
    t.footer = QStringLiteral("Only on your local network.");
    return t;
}

// SetUp starts a server on loopback with default limits; `entries` collects each entryReceived
// signal in order.
class PhoneImportServerTest : public ::testing::Test {
protected:
    void SetUp() override { startServer({}); }

    // ASSERT_TRUE in a void method only returns from this method, so a failed start leaves
    // `server` as it was.
    void startServer(PhoneImportLimits limits)
    {
        auto started = PhoneImportServer::start(QHostAddress::LocalHost, sampleTexts(), limits);
        ASSERT_TRUE(started) << started.error().toStdString();
        server = std::move(*started);
        connect();
    }
    void connect()
    {
        // The server itself is the context object, so the lambda is disconnected when the server
        // is destroyed.
        QObject::connect(server.get(), &PhoneImportServer::entryReceived, server.get(),
                         [this](const PhoneEntry &e) { entries.push_back(e); });
    }
    quint16 port() const { return quint16(server->url().port()); }
    QByteArray host() const { return "127.0.0.1:" + QByteArray::number(port()); }
    QByteArray path() const { return '/' + server->token().toLatin1(); }

    // One request on a fresh connection.
    std::optional<HttpReply> exchange(const QByteArray &request, bool head = false)
    {
        HttpConnection c(port());
        EXPECT_TRUE(c.connected());
        c.write(request);
        return c.read(5000, head);
    }
    // Content-Length is taken from the body's byte count, so any body is framed correctly.
    static QByteArray post(const QByteArray &path, const QByteArray &host, const QByteArray &body,
                           const QByteArray &type = "application/x-www-form-urlencoded")
    {
        return "POST " + path + " HTTP/1.1\r\nHost: " + host + "\r\nContent-Type: " + type +
               "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }
    std::optional<HttpReply> sendLink(const QByteArray &encodedLink)
    {
        return exchange(post(path(), host(), "link=" + encodedLink));
    }

    std::unique_ptr<PhoneImportServer> server;
    std::vector<PhoneEntry> entries;
};

TEST(LocalNetwork, PrivateLoopbackAndLinkLocalAddressesOnly)
{
    const struct {
        const char *address;
        bool local;
    } cases[] = {
        {"192.168.1.5", true},   {"::ffff:10.0.0.1", true}, {"172.16.0.1", true},  {"172.31.255.255", true},
        {"172.32.0.1", false},   {"172.15.0.1", false},     {"203.0.113.7", false}, {"10.255.0.9", true},
        {"127.0.0.1", true},     {"169.254.3.4", true},     {"fd12::1", true},      {"fc00::5", true},
        {"2001:db8::1", false},  {"::1", true},             {"fe80::1", true},      {"::ffff:8.8.8.8", false},
        {"192.169.0.1", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isLocalNetwork(QHostAddress(QString::fromLatin1(c.address))), c.local) << c.address;
    EXPECT_FALSE(isLocalNetwork(QHostAddress()));
}

TEST(PhoneImportToken, SixDigitsThatDiffer)
{
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString token = drawPhoneImportToken();
        ASSERT_EQ(token.size(), 6);
        for (const QChar c : token)
            ASSERT_TRUE(c.isDigit());
        seen.insert(token);
    }
    // Fifty draws must give more than forty distinct tokens, which leaves room for a few chance
    // repeats.
    EXPECT_GT(seen.size(), 40);
    EXPECT_TRUE(constantTimeEquals("/123456", "/123456"));
    EXPECT_FALSE(constantTimeEquals("/123456", "/123457"));
    // Inputs of different lengths compare unequal.
    EXPECT_FALSE(constantTimeEquals("/12345", "/123456"));
}

// `misses` is the running total after each case. A bad or missing Host header and a wrong path add
// one each. The favicon path, a wrong method, a wrong content type and a bad body add none.
TEST_F(PhoneImportServerTest, RequestsAndTheirAnswers)
{
    const QByteArray p = path();
    const QByteArray h = host();
    // In form encoding '+' decodes to a space, so this link is forty blanks.
    const QByteArray blanks = QByteArray(40, '+');
    const struct Case {
        const char *what;
        QByteArray request;
        int status;
        int misses;
    } cases[] = {
        {"the page", "GET " + p + " HTTP/1.1\r\nHost: " + h + "\r\n\r\n", 200, 0},
        {"host in capitals", "GET " + p + " HTTP/1.1\r\nHost: " + h.toUpper() + "\r\n\r\n", 200, 0},
        {"a name for the address", "GET " + p + " HTTP/1.1\r\nHost: tv.local:" + QByteArray::number(port()) + "\r\n\r\n", 404, 1},
        {"no host", "GET " + p + " HTTP/1.1\r\n\r\n", 404, 2},
        {"wrong path", "GET /000000x HTTP/1.1\r\nHost: " + h + "\r\n\r\n", 404, 3},
        {"favicon", "GET /favicon.ico HTTP/1.1\r\nHost: " + h + "\r\n\r\n", 404, 3},
        {"put", "PUT " + p + " HTTP/1.1\r\nHost: " + h + "\r\nContent-Length: 0\r\n\r\n", 405, 3},
        {"plain text", post(p, h, "link=x", "text/plain"), 415, 3},
        {"no type", "POST " + p + " HTTP/1.1\r\nHost: " + h + "\r\nContent-Length: 6\r\n\r\nlink=x", 415, 3},
        {"declared too long", "POST " + p + " HTTP/1.1\r\nHost: " + h +
                                  "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 196609\r\n\r\n",
         413, 3},
        {"blanks only", post(p, h, "link=" + blanks), 400, 3},
        {"no link field", post(p, h, "other=1"), 400, 3},
        {"invalid UTF-8", post(p, h, "link=\xff\xfe"), 400, 3},
        {"invalid UTF-8 escaped", post(p, h, "link=%C3%28"), 400, 3},
        {"broken escape", post(p, h, "link=%zz"), 400, 3},
        {"escape cut short", post(p, h, "link=abc%4"), 400, 3},
        {"two lengths", "POST " + p + " HTTP/1.1\r\nHost: " + h +
                            "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab",
         400, 3},
        {"a request line of one word", "HELLO\r\n\r\n", 400, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<HttpReply> reply = exchange(c.request);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        EXPECT_EQ(server->misses(), c.misses);
        // The security headers are checked on every answer except 400. The one 400 that is checked
        // is "blanks only", whose body carries the page with the "Paste a link first." message.
        if (c.status != 400 || QByteArray(c.what) == "blanks only") {
            EXPECT_EQ(reply->header("cache-control"), "no-store");
            EXPECT_EQ(reply->header("content-security-policy"),
                      "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'");
            EXPECT_EQ(reply->header("x-content-type-options"), "nosniff");
            EXPECT_EQ(reply->header("x-frame-options"), "DENY");
            EXPECT_EQ(reply->header("referrer-policy"), "no-referrer");
        }
        if (c.status == 405) {
            EXPECT_EQ(reply->header("allow"), "GET, POST");
        }
        if (QByteArray(c.what) == "blanks only") {
            EXPECT_TRUE(reply->body.contains("Paste a link first."));
        }
    }
    // Three misses do not lock the server.
    EXPECT_TRUE(entries.empty());
    EXPECT_FALSE(server->isLocked());
}

TEST_F(PhoneImportServerTest, AnAcceptedLinkRedirectsToTheSentPage)
{
    // Decoding turns %3A%2F%2F into "://", %40 into "@", %3F, %3D and %26 into "?", "=" and "&",
    // and both '+' and %20 into spaces.
    const std::optional<HttpReply> sent = sendLink("vless%3A%2F%2Fid%40host%3A443%3Fa%3D1%26b%3D2+%23name%20x");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->status, 303);
    // The answer is a 303 to the same path with "?sent" and an empty body; the redirected page
    // then marks the three earlier steps done and the last one active.
    EXPECT_EQ(sent->header("location"), path() + "?sent");
    EXPECT_EQ(sent->header("x-frame-options"), "DENY");
    EXPECT_TRUE(sent->body.isEmpty());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].link, QStringLiteral("vless://id@host:443?a=1&b=2 #name x"));
    EXPECT_EQ(entries[0].remoteAddress, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(server->pending(), 1);

    const std::optional<HttpReply> page =
        exchange("GET " + path() + "?sent HTTP/1.1\r\nHost: " + host() + "\r\n\r\n");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->header("content-type"), "text/html; charset=utf-8");
    EXPECT_TRUE(page->body.contains("Sent to your TV"));
    EXPECT_EQ(page->body.count("class=\"done\""), 3);
    EXPECT_EQ(page->body.count("class=\"active\""), 1);

    // HEAD gets the page's status but no body.
    const std::optional<HttpReply> head = exchange("HEAD " + path() + " HTTP/1.1\r\nHost: " + host() + "\r\n\r\n", true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_TRUE(head->body.isEmpty());
}

TEST_F(PhoneImportServerTest, ThePageEscapesEveryTextAndLoadsNothing)
{
    const std::optional<HttpReply> page = exchange("GET " + path() + " HTTP/1.1\r\nHost: " + host() + "\r\n\r\n");
    ASSERT_TRUE(page);
    const QString html = QString::fromUtf8(page->body);
    EXPECT_FALSE(html.contains(QStringLiteral("<script"))) << "no script, and texts escaped";
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt; &amp; more")));
    EXPECT_TRUE(html.contains(QStringLiteral("config&quot; onfocus=&quot;x")));
    EXPECT_TRUE(html.contains(QStringLiteral("action=\"") + QString::fromLatin1(path()) + QLatin1Char('"')));
    EXPECT_TRUE(html.contains(QStringLiteral("name=\"link\" id=\"link\" required maxlength=\"65536\"")));
    EXPECT_FALSE(html.contains(QStringLiteral("src=")));
    EXPECT_FALSE(html.contains(QStringLiteral("href=")));
    EXPECT_EQ(html.count(QStringLiteral("class=\"active\"")), 1);
    EXPECT_EQ(html.count(QStringLiteral("class=\"done\"")), 0);
    EXPECT_TRUE(html.contains(QStringLiteral("dir=\"ltr\"")));

    PhoneImportTexts persian = sampleTexts();
    persian.languageCode = QStringLiteral("fa");
    persian.rightToLeft = phoneImportRightToLeft(persian.languageCode);
    // Persian is right to left, and the language code and direction both end up on the page.
    EXPECT_TRUE(phoneImportPage(persian, QStringLiteral("/1"), std::nullopt, false).contains(QStringLiteral("lang=\"fa\" dir=\"rtl\"")));
    EXPECT_TRUE(phoneImportPage(persian, QStringLiteral("/1"), QStringLiteral("<b>x</b>"), false)
                    .contains(QStringLiteral("role=\"alert\"")));
    // An error message is shown in an alert role, and its markup is escaped like the other texts.
    EXPECT_FALSE(phoneImportPage(persian, QStringLiteral("/1"), QStringLiteral("<b>x</b>"), false).contains(QStringLiteral("<b>")));
}

TEST_F(PhoneImportServerTest, ALinkOfHtmlArrivesAsItWasSent)
{
    // The link is data for the user's confirmation; nothing of it is echoed into a page.
    const std::optional<HttpReply> reply = sendLink("%3Cscript%3Ealert(1)%3C%2Fscript%3E");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 303);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].link, QStringLiteral("<script>alert(1)</script>"));
}

TEST_F(PhoneImportServerTest, LinkAndBodyLimits)
{
    // 65,536 bytes of link pass; one more is too large.
    ASSERT_EQ(sendLink(QByteArray(65536, 'a'))->status, 303);
    ASSERT_EQ(sendLink(QByteArray(65537, 'a'))->status, 413);
    // Bytes count, not characters: 3 × 21,845 = 65,535 bytes of euro signs, plus one and two.
    const QByteArray euros = QStringLiteral("\u20AC").repeated(21845).toUtf8();
    // Each euro sign is 3 UTF-8 bytes, so 21,845 of them plus "a" is exactly 65,536 bytes and
    // passes. The decoded link is 21,846 UTF-16 units long.
    ASSERT_EQ(sendLink(euros + "a")->status, 303);
    ASSERT_EQ(sendLink(euros + "ab")->status, 413);
    EXPECT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.back().link.size(), 21846);

    // A chunked body that passes the limit is refused while it arrives.
    HttpConnection c(port());
    c.write("POST " + path() + " HTTP/1.1\r\nHost: " + host() +
            "\r\nContent-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n");
    const QByteArray chunk = QByteArray(65536, 'a');
    // The first chunk is "link=" plus 65,531 bytes, so each of the three chunks is 65,536 bytes:
    // 196,608 in all. The 16-byte chunk then takes the body past that, and the server answers 413
    // and closes without waiting for the final chunk.
    for (int i = 0; i < 3; ++i)
        c.write(QByteArray::number(chunk.size(), 16) + "\r\n" + (i == 0 ? "link=" + chunk.mid(5) : chunk) + "\r\n");
    c.write("10\r\n0123456789abcdef\r\n");
    const std::optional<HttpReply> refused = c.read();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 413);
    EXPECT_TRUE(c.closedWithin(3000));

    // A chunked body within it is read whole.
    HttpConnection small(port());
    small.write("POST " + path() + " HTTP/1.1\r\nHost: " + host() +
                "\r\nContent-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n"
                "5\r\nlink=\r\n4;x=y\r\nabcd\r\n0\r\n\r\n");
    const std::optional<HttpReply> accepted = small.read();
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->status, 303);
    EXPECT_EQ(entries.back().link, QStringLiteral("abcd"));
}

TEST_F(PhoneImportServerTest, PendingLinksAreLimitedUntilTheTelevisionHandlesOne)
{
    // Twenty links may be pending at once; the twenty-first gets 429 and is not emitted.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(sendLink("link" + QByteArray::number(i))->status, 303) << i;
    EXPECT_EQ(sendLink("one-more")->status, 429);
    EXPECT_EQ(entries.size(), 20u);
    // handled() returns the pending count left, here 20 minus 1.
    EXPECT_EQ(server->handled(), 19);
    EXPECT_EQ(sendLink("one-more")->status, 303);
    EXPECT_EQ(entries.size(), 21u);
    // Extra handled() calls leave the pending count at zero rather than below it.
    for (int i = 0; i < 25; ++i)
        server->handled();
    EXPECT_EQ(server->pending(), 0);
}

TEST_F(PhoneImportServerTest, TenMissesLockTheServerForGood)
{
    QSignalSpy locked(server.get(), &PhoneImportServer::locked);
    // Nine wrong paths; the favicon request does not count, so only the request to /x makes ten
    // and locks the server.
    for (int i = 0; i < 9; ++i)
        ASSERT_EQ(exchange("GET /" + QByteArray::number(100000 + i) + " HTTP/1.1\r\nHost: " + host() + "\r\n\r\n")->status, 404);
    EXPECT_FALSE(server->isLocked());
    EXPECT_EQ(exchange("GET /favicon.ico HTTP/1.1\r\nHost: " + host() + "\r\n\r\n")->status, 404);
    EXPECT_FALSE(server->isLocked());
    EXPECT_EQ(exchange("GET /x HTTP/1.1\r\nHost: " + host() + "\r\n\r\n")->status, 404);
    EXPECT_TRUE(server->isLocked());
    EXPECT_EQ(locked.count(), 1);
    // The right path is no way back.
    EXPECT_EQ(exchange("GET " + path() + " HTTP/1.1\r\nHost: " + host() + "\r\n\r\n")->status, 404);
    EXPECT_EQ(sendLink("x")->status, 404);
    EXPECT_EQ(locked.count(), 1);
    EXPECT_TRUE(entries.empty());
}

TEST_F(PhoneImportServerTest, APublicSenderIsTurnedAwayWithoutCountingAsAMiss)
{
    // handleHead is called directly so that the remote address can be set to one loopback cannot
    // give.
    PhoneRequestHead head;
    head.method = "GET";
    head.path = path();
    head.headers.append(QPair<QByteArray, QByteArray>("host", host()));
    head.remoteAddress = QHostAddress(QStringLiteral("203.0.113.7"));
    std::optional<PhoneAnswer> answer = server->handleHead(head);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 404);
    head.path = "/wrong";
    EXPECT_EQ(server->handleHead(head)->status, 404);
    // A public or null sender gets a 404 for both the right and the wrong path, and no miss is
    // counted.
    EXPECT_EQ(server->misses(), 0);
    head.remoteAddress = QHostAddress();
    EXPECT_EQ(server->handleHead(head)->status, 404);
    head.remoteAddress = QHostAddress(QStringLiteral("::ffff:192.168.1.9"));
    head.path = path();
    EXPECT_EQ(server->handleHead(head)->status, 200);
    head.method = "POST";
    head.headers.append(QPair<QByteArray, QByteArray>("content-type", "application/x-www-form-urlencoded"));
    // An IPv4-mapped private sender is served. For a POST with the right type no answer is given
    // yet, since the answer depends on the body.
    EXPECT_FALSE(server->handleHead(head)) << "the body is read next";
}

TEST_F(PhoneImportServerTest, ConnectionsStayOpenUntilIdleAndCloseDropsThem)
{
    server.reset();
    PhoneImportLimits quick;
    // A 300 ms idle timeout lets the idle cases end quickly.
    quick.idleTimeout = std::chrono::milliseconds(300);
    startServer(quick);

    // Two requests on one kept-alive connection.
    HttpConnection kept(port());
    kept.write("GET " + path() + " HTTP/1.1\r\nHost: " + host() + "\r\n\r\n");
    ASSERT_EQ(kept.read()->status, 200);
    kept.write(post(path(), host(), "link=a"));
    ASSERT_EQ(kept.read()->status, 303);
    // Then nothing: the connection ends.
    EXPECT_TRUE(kept.closedWithin(3000));

    // A body that never ends is dropped too.
    HttpConnection stalled(port());
    stalled.write("POST " + path() + " HTTP/1.1\r\nHost: " + host() +
                  "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: 100\r\n\r\nlink=abc");
    // The declared 100 bytes never all arrive, so the idle timeout drops the connection without
    // emitting an entry; the single entry is the kept connection's "a".
    EXPECT_TRUE(stalled.closedWithin(3000));
    EXPECT_EQ(entries.size(), 1u);

    // Closing the server drops an open connection at once.
    HttpConnection open(port());
    ASSERT_TRUE(open.connected());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->openConnections() == 1; }, 2000));
    server->close();
    // close() drops the open connection at once and stops listening, so a new connection to the
    // same port fails.
    EXPECT_TRUE(open.closedWithin(200));
    HttpConnection refused(port());
    EXPECT_FALSE(refused.connected());
}

TEST(PhoneImportServerStart, AnAddressThisMachineLacksCannotBeBound)
{
    auto started = PhoneImportServer::start(QHostAddress(QStringLiteral("10.254.254.7")), sampleTexts());
    ASSERT_FALSE(started);
    EXPECT_FALSE(started.error().isEmpty());
}

} // namespace
} // namespace wendrake
