/*
 * Tests StreamController, a broadcast source that hands out Streams, and the StreamSubscription
 * handles that listen() returns. The controller sends each added value to all current listeners,
 * calls its first-listener hook when the count goes from none to one and its last-gone hook when
 * it falls to none, and with replay set gives each new listener the latest value. The tests also
 * cover close, leaving during delivery, a controller destroyed before its subscriptions, map,
 * errors and an empty Stream.
 */
#include "core/utils/stream.h"

#include <gtest/gtest.h>

#include <vector>

using namespace wendrake;

TEST(StreamController, SharesOneSourceAndTellsWhenListenersComeAndGo)
{
    StreamController<int> source;
    int starts = 0;
    int stops = 0;
    source.setOnFirstListener([&] { ++starts; });
    source.setOnLastListenerGone([&] { ++stops; });

    std::vector<int> a, b;
    auto first = source.stream().listen([&](int v) { a.push_back(v); });
    auto second = source.stream().listen([&](int v) { b.push_back(v); });
    // Two listeners, one start: the hook runs only on the step from none to one.
    EXPECT_EQ(starts, 1);
    source.add(1);
    first.cancel();
    first.cancel(); // idempotent
    // second is still listening, so the last-gone hook has not run.
    EXPECT_EQ(stops, 0);
    source.add(2);
    second = StreamSubscription(); // assignment cancels the old one
    EXPECT_EQ(stops, 1);
    // No listeners remain, so 3 reaches no one.
    source.add(3);

    EXPECT_EQ(a, std::vector<int>({1}));
    EXPECT_EQ(b, std::vector<int>({1, 2}));

    // A new first listener starts the source again.
    auto third = source.stream().listen([](int) {});
    EXPECT_EQ(starts, 2);
}

TEST(StreamController, ReplaysTheLatestValueAndEndsLateListeners)
{
    // With replay, each new listener first gets the latest value, starting from the initial one.
    StreamController<QString> status({.replay = true, .initial = QStringLiteral("stopped")});
    std::vector<QString> seen;
    auto early = status.stream().listen([&](QString v) { seen.push_back(v); });
    status.add(QStringLiteral("started"));
    auto late = status.stream().listen([&](QString v) { seen.push_back(v); });
    // early gets stopped on listening and started on add; late gets started replayed when it
    // listens.
    EXPECT_EQ(seen, std::vector<QString>({"stopped", "started", "started"}));

    status.close();
    int ended = 0;
    StreamSink<QString> sink;
    sink.onValue = [&](QString v) { seen.push_back(v); };
    sink.onDone = [&] { ++ended; };
    // Listening after close calls onDone at once.
    auto afterClose = status.stream().listen(sink);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(seen.back(), QStringLiteral("started"));
    // A value added after close reaches no listener.
    status.add(QStringLiteral("ignored"));
    EXPECT_EQ(seen.back(), QStringLiteral("started"));
}

TEST(StreamController, ListenersMayLeaveWhileAValueIsDelivered)
{
    StreamController<int> source;
    StreamSubscription second;
    std::vector<int> seenBySecond;
    // first cancels second while value 1 is being delivered, and second then gets nothing although
    // it was listening when add began.
    auto first = source.stream().listen([&](int) { second.cancel(); });
    second = source.stream().listen([&](int v) { seenBySecond.push_back(v); });
    source.add(1);
    EXPECT_TRUE(seenBySecond.empty());

    // A controller gone before its listeners: cancelling is harmless.
    auto gone = std::make_unique<StreamController<int>>();
    auto orphan = gone->stream().listen([](int) {});
    gone.reset();
    // Cancelling after the controller is destroyed is expected to return with no effect.
    orphan.cancel();
}

TEST(Stream, MapsValuesAndPassesErrors)
{
    StreamController<int> source;
    std::vector<QString> seen;
    StreamSink<QString> sink;
    sink.onValue = [&](QString v) { seen.push_back(v); };
    sink.onError = [&](const Error &e) { seen.push_back(QStringLiteral("error: ") + e.toString()); };
    // map converts each value, and the error reaches onError of the mapped stream unchanged.
    auto sub = source.stream().map([](int v) { return QString::number(v * 2); }).listen(sink);
    source.add(2);
    source.addError(Error(QStringLiteral("x")));
    EXPECT_EQ(seen, std::vector<QString>({"4", "error: x"}));

    // An empty stream ends at once.
    bool ended = false;
    StreamSink<int> emptySink;
    emptySink.onDone = [&] { ended = true; };
    // A default Stream has no source and calls onDone as soon as it is listened to.
    Stream<int>().listen(emptySink);
    EXPECT_TRUE(ended);
}
