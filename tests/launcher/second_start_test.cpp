// App's side of a later start: the handed-over links reach the link stream, nothing else does.
#include "core/deep_link/app_links.h"
#include "core/platform/method_channels.h"
#include "second_start.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace wendrake;
using namespace wendrake::test;

// The receiver is installed before the subscription and before the first hand-over. Every check on
// links reads the inbox's stream, never the channel's reply.
TEST(SecondStart, HandedOverLinksGoOnTheLinkStream)
{
    MethodChannels channels;
    receiveSecondStarts(channels);
    QStringList received;
    StreamSubscription subscription = appLinkInbox().links().listen([&](QString link) { received.append(link); });
    drainEvents();

    // Starts at error, so a reply that never comes fails the success check instead of passing by
    // default.
    MethodResult::Kind kind = MethodResult::Kind::error;
    const QStringList arguments{QStringLiteral("--autostart-later"), QStringLiteral("wendrake://import/https%3A%2F%2Fe.x"),
                                QStringLiteral("/tmp/file.json"), QStringLiteral("clash://install-config?url=y")};
    channels.invoke(QString::fromLatin1(kSecondStartChannel), QStringLiteral("forward"), QVariant(arguments),
                    [&](const MethodResult &r) { kind = r.kind; });
    EXPECT_EQ(kind, MethodResult::Kind::success);
    // Links may arrive after invoke returns, so the test waits until exactly two have come rather
    // than reading the list at once.
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received, (QStringList{QStringLiteral("wendrake://import/https%3A%2F%2Fe.x"),
                                     QStringLiteral("clash://install-config?url=y")}));

    channels.invoke(QString::fromLatin1(kSecondStartChannel), QStringLiteral("show"), QVariant(arguments),
                    [&](const MethodResult &r) { kind = r.kind; });
    EXPECT_EQ(kind, MethodResult::Kind::notImplemented);
    // A plain number in place of a list still gets success, but it must add no link.
    channels.invoke(QString::fromLatin1(kSecondStartChannel), QStringLiteral("forward"), QVariant(42),
                    [&](const MethodResult &r) { kind = r.kind; });
    EXPECT_EQ(kind, MethodResult::Kind::success) << "arguments of another shape hold no link";
    // Draining once more gives any late delivery from the last two calls its chance, so the count
    // of two shows that nothing else arrived.
    drainEvents();
    EXPECT_EQ(received.size(), 2);
}
