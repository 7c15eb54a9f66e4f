// The launcher's side on Linux: the status channel and the dot on the window icon, the end of
// the session (once, by the window's destruction or at the limit), SIGTERM through the
// self-pipe, and the hand-over of a later start to app.
#include "linux/launcher_host.h"
#include "support/test_support.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <csignal>

using namespace wendrake;
using namespace wendrake::launcher;
using namespace wendrake::test;
using namespace std::chrono_literals;

namespace {

// A single colour shows through wherever the dot is not drawn.
QIcon solidIcon(QColor colour)
{
    QPixmap pixmap(64, 64);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// The icon's 16 px picture as ARGB words.
QImage picture(const QIcon &icon)
{
    // ARGB32 makes pixel() return 32-bit words comparable with kConnectedFill, kErrorFill and
    // 0xFFFFFFFF.
    return icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
}

MethodResult::Kind call(MethodChannels &channels, const QString &method, const QVariant &arguments)
{
    // kind starts as error so a missing reply reads as failure; replies checks that exactly one
    // answer arrives before invoke returns.
    MethodResult::Kind kind = MethodResult::Kind::error;
    int replies = 0;
    channels.invoke(QString::fromLatin1(kDesktopStatusChannel), method, arguments, [&](const MethodResult &r) {
        kind = r.kind;
        ++replies;
    });
    EXPECT_EQ(replies, 1);
    return kind;
}

} // namespace

TEST(LauncherHost, StatusCallsDriveTheDotOnTheWindowIcon)
{
    MethodChannels channels;
    LauncherHost host(channels);
    // Constructing the host registers its handler on the status channel.
    ASSERT_TRUE(channels.serves(QString::fromLatin1(kDesktopStatusChannel)));
    // Before the window exists: answered, nothing recorded.
    EXPECT_EQ(call(channels, QStringLiteral("setStatus"), QVariantMap{{QStringLiteral("status"), QStringLiteral("ok")}}),
              MethodResult::Kind::success);
    // With no window attached, the call is answered but the badge stays at none.
    EXPECT_EQ(host.badge().last(), "none");

    QWindow window;
    window.setTitle(QString::fromLatin1(kWindowTitle));
    window.setIcon(solidIcon(Qt::blue));
    host.attachWindow(&window);
    EXPECT_EQ(LauncherHost::findWindow(), &window);
    EXPECT_FALSE(window.isVisible()) << "the launcher never shows the window";
    // Attaching neither shows the window nor keeps its own size; it becomes 1280 by 720.
    EXPECT_EQ(window.size(), QSize(1280, 720));

    struct Step {
        const char *method;
        QVariant arguments;
        MethodResult::Kind reply;
        std::string state;
    };
    const QString key = QStringLiteral("status");
    // Every malformed call still gets success; only clearStatus is not implemented and leaves ok.
    // A hash is read like a map, while a list, a bare string, an invalid variant or a non-string
    // status give none; ok steps between them make each one a real change.
    const std::vector<Step> steps{
        {"setStatus", QVariantMap{{key, QStringLiteral("ok")}}, MethodResult::Kind::success, "ok"},
        {"setStatus", QVariantHash{{key, QStringLiteral("error")}}, MethodResult::Kind::success, "error"},
        {"setStatus", QVariantMap{{key, QStringLiteral("OK")}}, MethodResult::Kind::success, "none"},
        {"setConnected", QVariantMap{{QStringLiteral("connected"), true}}, MethodResult::Kind::success, "ok"},
        {"setStatus", QVariantList{QStringLiteral("ok")}, MethodResult::Kind::success, "none"},
        {"setStatus", QVariantMap{{key, QStringLiteral("ok")}}, MethodResult::Kind::success, "ok"},
        {"setStatus", QVariantMap{{key, 1}}, MethodResult::Kind::success, "none"},
        {"setStatus", QVariantMap{{key, QStringLiteral("error")}}, MethodResult::Kind::success, "error"},
        {"setConnected", QVariantMap{{QStringLiteral("connected"), QStringLiteral("yes")}}, MethodResult::Kind::success, "none"},
        {"setStatus", QVariantMap{{key, QStringLiteral("ok")}}, MethodResult::Kind::success, "ok"},
        {"setStatus", QVariant(QStringLiteral("error")), MethodResult::Kind::success, "none"},
        {"setStatus", QVariantMap{{key, QStringLiteral("error")}}, MethodResult::Kind::success, "error"},
        {"setStatus", QVariant(), MethodResult::Kind::success, "none"},
        {"setStatus", QVariantMap{{key, QStringLiteral("ok")}}, MethodResult::Kind::success, "ok"},
        {"clearStatus", QVariantMap{{key, QStringLiteral("none")}}, MethodResult::Kind::notImplemented, "ok"},
    };
    for (const Step &s : steps) {
        EXPECT_EQ(call(channels, QString::fromLatin1(s.method), s.arguments), s.reply) << s.method;
        EXPECT_EQ(host.badge().last(), s.state) << s.method;
        const QImage shown = picture(window.icon());
        // (11, 4) is inside the dot, (2, 12) far from it.
        const std::optional<std::uint32_t> fill = badgeFill(s.state);
        // With a fill the dot covers (11, 4); for none the blue icon shows again rather than a dot
        // being drawn.
        EXPECT_EQ(shown.pixel(11, 4), fill ? *fill : QColor(Qt::blue).rgba()) << s.method;
        EXPECT_EQ(shown.pixel(2, 12), QColor(Qt::blue).rgba()) << s.method;
        // (11, 0) lies in row 0 of the dot, which is white rim at columns 9 to 13.
        EXPECT_EQ(shown.pixel(11, 0), fill ? 0xFFFFFFFFu : QColor(Qt::blue).rgba()) << "the rim, " << s.method;
    }
}

TEST(LauncherHost, TheDotIsAppliedAgainWhenTheWindowAppears)
{
    MethodChannels channels;
    LauncherHost host(channels);
    QWindow window;
    host.attachWindow(&window);
    // Sets the badge directly, without a channel call.
    host.showStatusBadge("error");
    // Something replaced the icon while the window was hidden (a silent start).
    window.setIcon(QIcon());
    // Showing the window applies the dot again even though the icon was replaced in between.
    window.show();
    EXPECT_EQ(picture(window.icon()).pixel(11, 4), kErrorFill);
    window.hide();
}

TEST(LauncherHost, TheDotAloneCountsAsTheBadge)
{
    // On a null icon only the dot is drawn: the same 37 fill, 28 white and 191 clear pixels as
    // badgePixels, with clear counted by zero alpha.
    const QImage dot = picture(badgedIcon(QIcon(), "ok"));
    int fill = 0, white = 0, clear = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const QRgb p = dot.pixel(x, y);
            fill += p == kConnectedFill;
            white += p == 0xFFFFFFFFu;
            clear += qAlpha(p) == 0;
        }
    EXPECT_EQ(std::make_tuple(fill, white, clear), std::make_tuple(37, 28, 191));
    // At 32 px each pixel of the dot is two by two.
    const QImage large = badgedIcon(QIcon(), "error").pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(large.pixel(23, 9), kErrorFill);
    EXPECT_EQ(large.pixel(19, 1), 0xFFFFFFFFu);
    EXPECT_EQ(qAlpha(large.pixel(2, 30)), 0);
}

namespace {

// The session channel as app serves it in these tests, with the order of what happened.
struct SessionEnd {
    MethodChannels channels;
    // Members are built in declaration order, so channels exists before the host that takes it.
    LauncherHost host{channels};
    QStringList events;

    SessionEnd()
    {
        channels.setHandler(QString::fromLatin1(kSessionChannel),
                            [this](const QString &method, const QVariant &arguments, const MethodReply &reply) {
                                // Marks calls that carry arguments with (args) and replies ok at
                                // once.
                                events.append(method + (arguments.isValid() ? QStringLiteral("(args)") : QString()));
                                reply(MethodResult::ok());
                            });
        // The quit is recorded as an event, so the end of the loop can be ordered against the
        // session call.
        host.setQuit([this] { events.append(QStringLiteral("quit")); });
    }
};

} // namespace

TEST(LauncherHost, TheSessionEndIsAnnouncedOnceAndTheLoopEndsAtTheLimit)
{
    SessionEnd end;
    QWindow window;
    end.host.attachWindow(&window);
    end.host.setSessionEndLimit(100ms);
    end.host.endSession();
    // A second call announces nothing: endSession appears once.
    end.host.endSession();
    EXPECT_EQ(end.events, QStringList{QStringLiteral("endSession")});
    // The window is never destroyed here, so quit comes only from the 100 ms limit.
    EXPECT_TRUE(waitUntil([&] { return end.events.size() == 2; }));
    // Waits 300 ms more to show that no second quit follows.
    waitUntil([] { return false; }, 300ms);
    EXPECT_EQ(end.events, (QStringList{QStringLiteral("endSession"), QStringLiteral("quit")}));
}

TEST(LauncherHost, AWindowDestroyedByAppEndsTheLoopAtOnce)
{
    SessionEnd end;
    auto window = std::make_unique<QWindow>();
    end.host.attachWindow(window.get());
    end.host.setSessionEndLimit(200ms);
    // App's exit destroys the window when it hears of the session end.
    end.channels.setHandler(QString::fromLatin1(kSessionChannel),
                            [&](const QString &method, const QVariant &, const MethodReply &reply) {
                                end.events.append(method);
                                // Destroyed on a later event-loop turn, after the reply; the check
                                // after 500 ms, past the 200 ms limit, shows the limit does not
                                // quit a second time.
                                QTimer::singleShot(0, [&] { window.reset(); });
                                reply(MethodResult::ok());
                            });
    end.host.endSession();
    EXPECT_TRUE(waitUntil([&] { return end.events.size() == 2; }));
    waitUntil([] { return false; }, 500ms);
    EXPECT_EQ(end.events, (QStringList{QStringLiteral("endSession"), QStringLiteral("quit")}))
        << "the limit does not end it a second time";
}

TEST(LauncherHost, WithoutAnAppHandlerTheLimitStillEndsTheLoop)
{
    MethodChannels channels;
    LauncherHost host(channels);
    int quits = 0;
    host.setQuit([&] { ++quits; });
    host.setSessionEndLimit(50ms);
    // No handler serves the session channel, yet the 50 ms limit still quits once.
    host.endSession();
    EXPECT_TRUE(waitUntil([&] { return quits == 1; }));
}

TEST(LauncherHost, SigtermEndsTheSessionThroughTheSelfPipe)
{
    SessionEnd end;
    end.host.setSessionEndLimit(10s);
    ASSERT_TRUE(end.host.catchTermination());
    // Two signals give a single endSession, as a session end is announced once.
    std::raise(SIGTERM);
    std::raise(SIGTERM);
    EXPECT_TRUE(waitUntil([&] { return !end.events.isEmpty(); }));
    // Gives a second signal's notification time to arrive before the events are compared.
    drainEvents(20);
    EXPECT_EQ(end.events, QStringList{QStringLiteral("endSession")});
    // The 10 s limit has not passed, so the session is still ending and no quit is recorded.
    EXPECT_TRUE(end.host.sessionEnding());
}

TEST(LauncherHost, ALaterStartGoesToAppAndIsAnsweredOnItsReply)
{
    MethodChannels channels;
    LauncherHost host(channels);
    int answered = 0;
    // No hand-over handler is set, yet done runs at once.
    host.forwardStart({QStringLiteral("x")}, [&] { ++answered; });
    EXPECT_EQ(answered, 1) << "answered also when app serves no hand-over";

    MethodReply later;
    QVariant got;
    channels.setHandler(QString::fromLatin1(kSecondStartChannel),
                        [&](const QString &method, const QVariant &arguments, const MethodReply &reply) {
                            EXPECT_EQ(method, QStringLiteral("forward"));
                            got = arguments;
                            // Keeps the reply so the test decides when app answers.
                            later = reply;
                        });
    host.forwardStart({QStringLiteral("wendrake://import/a"), QStringLiteral("b")}, [&] { ++answered; });
    EXPECT_EQ(got.toStringList(), (QStringList{QStringLiteral("wendrake://import/a"), QStringLiteral("b")}));
    EXPECT_EQ(answered, 1) << "waits for app's answer";
    // Only the stored reply runs done.
    later(MethodResult::ok());
    EXPECT_EQ(answered, 2);
}
