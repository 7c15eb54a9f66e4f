// The link stream: command-line links of our schemes, forwarded links, nothing lost before the
// first listener, and the schemes registered when the stream is first listened to.
#include "core/deep_link/app_links.h"
#include "core/deep_link/xdg_scheme_handler.h"
#include "core/deep_link/protocol_handler.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

using namespace wendrake;
using namespace wendrake::test;

TEST(AppLinks, OnlyLinksOfTheEightSchemesAreTaken)
{
    const QStringList arguments{QStringLiteral("--silent"),
                                QStringLiteral("wendrake://import/https%3A%2F%2Fexample.com"),
                                QStringLiteral("/home/user/file.json"),
                                QStringLiteral("https://example.com/sub"),
                                QStringLiteral("SING-BOX://import?url=x"),
                                QStringLiteral("  clash://install-config?url=y  "),
                                QStringLiteral("v2rayng:"),
                                QStringLiteral("c:\\windows\\file"),
                                QStringLiteral(":nothing"),
                                QString()};
    // Taken: links of the schemes in any letter case, with surrounding spaces trimmed, and even a
    // bare scheme with a colon. Refused: flags, file paths, other schemes, a drive letter, a
    // leading colon and the empty string.
    EXPECT_EQ(appLinksAmong(arguments),
              (QStringList{QStringLiteral("wendrake://import/https%3A%2F%2Fexample.com"),
                           QStringLiteral("SING-BOX://import?url=x"), QStringLiteral("clash://install-config?url=y"),
                           QStringLiteral("v2rayng:")}));
    // Both the order and the count of the schemes are fixed here; the desktop entry's MimeType
    // line follows this order.
    EXPECT_EQ(appLinkSchemes(), (QStringList{"wendrake", "quorvel", "v2ray", "v2rayn", "v2rayng", "clash", "clashmeta",
                                             "sing-box"}));
}

TEST(AppLinks, StartLinksWaitForTheListenerThenForwardedOnesFollow)
{
    AppLinkInbox inbox;
    int registrations = 0;
    // Only the two links are kept from the start arguments, and the non-link delivery is dropped,
    // so two wait in the inbox.
    inbox.takeStartArguments({QStringLiteral("quorvel://import/a"), QStringLiteral("--flag"),
                              QStringLiteral("v2ray://import/b")});
    inbox.deliver(QStringLiteral("not a link"));
    EXPECT_EQ(inbox.waiting(), 2);

    QStringList received;
    // The callback is the scheme registration. The stream holds it until something listens, so
    // making the stream alone registers nothing.
    Stream<QString> stream = myAppLinks(inbox, [&registrations] { ++registrations; });
    EXPECT_EQ(registrations, 0) << "registering waits for a listener";
    StreamSubscription subscription = stream.listen([&received](QString link) { received.append(link); });
    EXPECT_EQ(registrations, 1);
    // The waiting start links arrive asynchronously after listening begins, which is why the test
    // polls for them.
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received, (QStringList{QStringLiteral("quorvel://import/a"), QStringLiteral("v2ray://import/b")}));

    inbox.deliver(QStringLiteral("clashmeta://install-config?url=c"));
    // A forwarded link reaches a current listener at once, with no waiting.
    EXPECT_EQ(received.last(), QStringLiteral("clashmeta://install-config?url=c"));

    // A link that comes while nobody listens waits for the next listener.
    subscription.cancel();
    inbox.deliver(QStringLiteral("wendrake://settings"));
    QStringList later;
    StreamSubscription again = stream.listen([&later](QString link) { later.append(link); });
    ASSERT_TRUE(waitUntil([&] { return !later.isEmpty(); }));
    EXPECT_EQ(later, QStringList{QStringLiteral("wendrake://settings")});
    // Still three: the cancelled listener received nothing after cancel.
    EXPECT_EQ(received.size(), 3);
}

TEST(AppLinks, ProviderFollowsTheInboxOfTheProcess)
{
    QTemporaryDir xdg;
    // Points the desktop data and configuration folders into the temporary folder, so the
    // registration writes only there.
    qputenv("XDG_DATA_HOME", xdg.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", xdg.filePath(QStringLiteral("config")).toUtf8());
    // appLinkInbox() is shared by the whole process, which is how the provider below sees this
    // start link.
    appLinkInbox().takeStartArguments({QStringLiteral("wendrake://import/first")});

    ProviderContainer container;
    QStringList seen;
    Subscription listening = container.listen(myAppLinksProvider, [&seen](const auto &, const AsyncValue<QString> &next) {
        // Only settled values count, not loading states.
        if (next.hasValue() && !next.isLoading())
            seen.append(*next.value());
    });
    ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty(); }));
    EXPECT_EQ(seen.first(), QStringLiteral("wendrake://import/first"));
    appLinkInbox().deliver(QStringLiteral("sing-box://import?url=z"));
    EXPECT_EQ(seen.last(), QStringLiteral("sing-box://import?url=z"));
    // Listening registered the schemes for this test binary, unless it runs from a temporary
    // folder (a build in /tmp), where registering is skipped on purpose.
    const bool temporary = isInTemporaryFolder(QCoreApplication::applicationFilePath(), temporaryFolders());
    EXPECT_EQ(QFile::exists(xdg.filePath(QStringLiteral("data/applications/wendrake-links.desktop"))), !temporary);
    // Cleared so the redirected folders do not leak into other tests in this binary.
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_CONFIG_HOME");
}
