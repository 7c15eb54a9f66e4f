// The phone-import notifier with the stand-in engine answering the address question: which
// addresses start nothing, a private address this machine lacks, and a running server's life.
#include "connection_fixture.h"
#include "http_exchange.h"

#include "core/localization/l10n.h"
#include "features/common/qr_code_dialog/lan_address.h"
#include "features/profile/add/phone_import/phone_import_notifier.h"

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using namespace std::chrono_literals;
using test::run;
using test::waitUntil;

class PhoneImportNotifierTest : public test::ConnectionFixture {
protected:
    void startWith(const QString &answer)
    {
        engineEnvironment.insert(QStringLiteral("DEVCORE_LAN_IP"), answer);
        extraOverrides.push_back(lanAddressLookupLimitProvider.overrideWithValue(500ms));
        start();
    }
    // Keeps the provider alive and waits until it started or failed.
    std::shared_ptr<PhoneImport> built()
    {
        // The listener does nothing, but holding its subscription in `keep` keeps the provider
        // alive; resetting `keep` later lets it go, and the test expects the server to close with
        // it.
        keep = container->listen(phoneImportProvider, [](const auto &, const auto &) {});
        auto notifier = container->read(phoneImportProvider);
        // Leaving loading means the notifier either holds a value or an error, so each test can
        // assert on one of the two.
        EXPECT_TRUE(waitUntil([&] { return !notifier->state().isLoading(); }, 5s));
        return notifier;
    }
    Subscription keep;
};

class PhoneImportAddressTest : public PhoneImportNotifierTest, public ::testing::WithParamInterface<const char *> {};

// Every listed answer must end as PhoneImportNoNetwork, and no server may be left running.
TEST_P(PhoneImportAddressTest, GivesNoNetwork)
{
    startWith(QString::fromLatin1(GetParam()));
    const auto notifier = built();
    ASSERT_TRUE(notifier->state().hasError());
    EXPECT_TRUE(std::holds_alternative<PhoneImportNoNetwork>(*notifier->state().error()));
    EXPECT_FALSE(notifier->server()) << "no port opens";
}

// Loopback, public, missing, unreadable, and no answer within the limit.
INSTANTIATE_TEST_SUITE_P(Addresses, PhoneImportAddressTest,
                         ::testing::Values("127.0.0.1", "::1", "203.0.113.7", "2001:db8::1", "none", "not-an-ip",
                                           "0.0.0.0", "hang"));

// The address is private, so it gets past the address check, but this machine lacks it, so binding
// fails and the error is the start error's text rather than the no-network alternative.
TEST_F(PhoneImportNotifierTest, APrivateAddressThisMachineLacksGivesTheStartError)
{
    startWith(QStringLiteral("10.254.254.7"));
    const auto notifier = built();
    ASSERT_TRUE(notifier->state().hasError());
    const auto *error = std::get_if<QString>(&*notifier->state().error());
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->isEmpty());
}

TEST_F(PhoneImportNotifierTest, EntriesLockAndClosingTheServerDropsItsConnections)
{
    // "none" puts the notifier into the no-network error; the test then hands it a server of its
    // own.
    startWith(QStringLiteral("none"));
    const auto notifier = built();
    // A server on loopback stands in for the television's address.
    auto server = PhoneImportServer::start(QHostAddress::LocalHost, phoneImportTexts(L10n::instance()->translations(), QStringLiteral("en")));
    ASSERT_TRUE(server);
    const QString token = (*server)->token();
    const quint16 port = quint16((*server)->url().port());
    // serve() takes over the server, and the state turns into a value whose URL is the loopback
    // address, the port and the token.
    notifier->serve(std::move(*server));
    ASSERT_TRUE(notifier->state().hasValue());
    EXPECT_EQ(notifier->state().value()->url, QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(port).arg(token)));

    const QByteArray host = "127.0.0.1:" + QByteArray::number(port);
    const QByteArray body = "link=vless%3A%2F%2Fa";
    test::HttpConnection phone(port);
    // The same form twice, on one kept-alive connection; each POST gets a 303.
    for (int i = 0; i < 2; ++i) {
        phone.write("POST /" + token.toLatin1() + " HTTP/1.1\r\nHost: " + host +
                    "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                    QByteArray::number(body.size()) + "\r\n\r\n" + body);
        ASSERT_EQ(phone.read()->status, 303);
    }
    ASSERT_EQ(notifier->state().value()->entries.size(), 2u);
    const auto first = notifier->state().value()->entries[0];
    EXPECT_EQ(first->link, QStringLiteral("vless://a"));
    EXPECT_NE(first, notifier->state().value()->entries[1]) << "the same link twice is two entries";
    // handled() drops the entry from the list and also takes it off the server's pending count,
    // from 2 to 1.
    notifier->handled(first);
    ASSERT_EQ(notifier->state().value()->entries.size(), 1u);
    EXPECT_EQ(notifier->server()->pending(), 1);

    // Ten wrong paths are ten misses, which lock the server; each answer is read so the next
    // request is not sent ahead of it.
    for (int i = 0; i < 10; ++i) {
        phone.write("GET /wrong HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
        phone.read();
    }
    EXPECT_TRUE(notifier->state().value()->locked);

    // Closing the sheet lets the provider go: the server closes with the kept-alive connection.
    test::HttpConnection idle(port);
    ASSERT_TRUE(idle.connected());
    // Both the phone connection and the idle one count as open before the provider is let go.
    ASSERT_TRUE(waitUntil([&] { return notifier->server()->openConnections() == 2; }));
    keep = Subscription();
    EXPECT_TRUE(idle.closedWithin(3000));
    EXPECT_TRUE(phone.closedWithin(3000));
    EXPECT_FALSE(notifier->server());
}

TEST(PhoneImportHelpers, PanelHeightAndTheShownLink)
{
    // Three scales are checked: 1 gives 228, 0.5 gives 196 and 2 gives 432.
    EXPECT_DOUBLE_EQ(phoneImportPanelHeight(1), 228);
    EXPECT_DOUBLE_EQ(phoneImportPanelHeight(0.5), 196);
    EXPECT_DOUBLE_EQ(phoneImportPanelHeight(2), 432);
    // The direction controls U+202E and U+2066 become U+FFFD, while the newline, tab and braces
    // are kept.
    EXPECT_EQ(phoneEntryDisplayText(QStringLiteral("vless://a\u202Egnp.exe\u2066x\n{\t}")),
              QStringLiteral("vless://a\uFFFDgnp.exe\uFFFDx\n{\t}"));
    const QString longLink(5000, QLatin1Char('a'));
    // 5,000 characters are cut to 4,096, followed by an ellipsis.
    EXPECT_EQ(phoneEntryDisplayText(longLink), QString(4096, QLatin1Char('a')) + QChar(0x2026));
}

TEST(PhoneImportHelpers, ADesktopIsNoTelevision)
{
    // The check is made both directly and through the provider, and both must say no on a desktop.
    EXPECT_FALSE(run(isAndroidTelevision()));
    ProviderContainer container;
    const auto tv = run(container.future(isAndroidTvProvider));
    ASSERT_TRUE(tv);
    EXPECT_FALSE(*tv);
}

} // namespace
} // namespace wendrake
