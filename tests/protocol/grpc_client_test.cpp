/*
 * Tests the Qt-side gRPC clients against an in-process test server. It covers unary results and
 * errors, per-call options merged over the client defaults, metadata checks, server streams, paced
 * big stream items, and cancellation by dropping a handle, by cancel() or by a shared token. It
 * also covers how errors are sorted as core-gone, what happens when the core sends undecodable
 * bytes, and whether every client operation reaches the service method of the same types. Replies
 * and handler calls arrive through the Qt event loop, so the helpers here pump that loop while
 * waiting. Collected stores each item, the final status and whether any handler ran off the Qt
 * main thread.
 */
#include "test_core_server.h"

#include "quorvelcore/core_clients.h"
#include "support/test_support.h"

#include <google/protobuf/descriptor.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <set>

namespace wendrake {
namespace {

using namespace std::chrono_literals;

// Runs the event loop until the condition holds or 5 s pass.
bool waitUntil(const std::function<bool()> &done)
{
    // Returns false after 5 s so the calling ASSERT fails instead of hanging the test; the 2 ms
    // sleep keeps the loop from spinning at full speed.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 5000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

// Pumps the event loop for a fixed time with no condition, so an item or onDone that should never
// come has the chance to show up.
void spinFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The handlers capture this, so a Collected must outlive every stream that uses its handlers.
template <typename T> struct Collected {
    std::vector<T> items;
    std::optional<grpc::Status> done;
    // Set once any handler runs on a thread other than qApp's, and never reset, so one stray call
    // is enough to fail the check.
    bool offThread = false;

    StreamHandlers<T> handlers()
    {
        return {.onItem =
                    [this](T item) {
                        offThread |= QThread::currentThread() != qApp->thread();
                        items.push_back(std::move(item));
                    },
                .onDone =
                    [this](const grpc::Status &status) {
                        offThread |= QThread::currentThread() != qApp->thread();
                        done = status;
                    }};
    }
};

// Returns the thread the coroutine resumes on after the awaited call, which the test compares with
// qApp's thread.
QCoro::Task<QThread *> threadAfterStart(CoreClient core)
{
    // both temporaries inside the co_await: the request and the default options
    auto reply = co_await core.start(qcore::StartRequest{});
    EXPECT_TRUE(reply);
    co_return QThread::currentThread();
}

// Makes a plaintext channel, used here to reach a port that nobody listens on.
std::shared_ptr<grpc::Channel> channelTo(const std::string &address)
{
    return grpc::CreateChannel(address, grpc::InsecureChannelCredentials());
}

TEST(CoreClients, UnaryRepliesAndErrorsArriveOnTheQtThread)
{
    test::TestServer server;
    CoreClient core(server.channel());
    EXPECT_EQ(test::run(threadAfterStart(core)), qApp->thread());

    auto started = test::run(core.start(qcore::StartRequest{}));
    ASSERT_TRUE(started);
    EXPECT_EQ(started->corestate(), qcore::STARTED);

    auto stopped = test::run(core.stop(qcommon::Empty{}));
    // A failed call yields the server's status code and message unchanged in error().
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().error_code(), grpc::StatusCode::FAILED_PRECONDITION);
    EXPECT_EQ(stopped.error().error_message(), "not running");

    hello::HelloRequest greeting;
    greeting.set_name("test");
    auto hi = test::run(HelloClient(server.channel()).sayHello(greeting));
    ASSERT_TRUE(hi);
    EXPECT_EQ(hi->message(), "hello test");

    auto status = test::run(QuorvelAdminBGClient(server.channel()).status(qcommon::Empty{}));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->systemproxy(), "127.0.0.1:12334");
}

TEST(CoreClients, PerCallOptionsMergeOverTheDefaultsForThatCallOnly)
{
    test::TestServer server;
    {
        // no default timeout: a per-call one applies to its call alone
        CoreClient core(server.channel());
        // The test server's selectOutbound takes longer than 100 ms but less than 2 s, so the
        // per-call 100 ms gives DEADLINE_EXCEEDED while the next call, with no timeout, succeeds.
        auto quick = test::run(core.selectOutbound({}, {.timeout = 100ms}));
        ASSERT_FALSE(quick);
        EXPECT_EQ(quick.error().error_code(), grpc::StatusCode::DEADLINE_EXCEEDED);
        auto patient = test::run(core.selectOutbound({}));
        ASSERT_TRUE(patient) << patient.error().error_message();
        EXPECT_EQ(patient->message(), "selected");
    }
    // These client defaults apply to every call that does not override them.
    CoreClient core(server.channel(), {.metadata = {{"x-quorvel-secret", "s1"}, {"x-b", "1"}}, .timeout = 100ms});
    auto echoed = test::run(core.start({}, {.metadata = {{"X-B", "2"}, {"x-c", "3"}}}));
    ASSERT_TRUE(echoed);
    // The per-call "X-B" replaces the default "x-b" regardless of case and is sent lowercased,
    // "x-c" is added, and the secret default stays; the server echoes the keys in sorted order.
    EXPECT_EQ(echoed->message(), "x-b=2;x-c=3;x-quorvel-secret=s1");
    // The next call gets only the defaults again, so the per-call metadata did not stick to the
    // client.
    EXPECT_EQ(test::run(core.start({}))->message(), "x-b=1;x-quorvel-secret=s1");

    EXPECT_TRUE(test::run(core.selectOutbound({}, {.timeout = 2s}))) << "the per-call timeout replaces the default";
    auto defaulted = test::run(core.selectOutbound({}));
    ASSERT_FALSE(defaulted);
    // Without a per-call timeout, the default 100 ms applies again.
    EXPECT_EQ(defaulted.error().error_code(), grpc::StatusCode::DEADLINE_EXCEEDED);
}

TEST(CoreClients, MetadataThatCannotBeAHeaderFailsTheCall)
{
    test::TestServer server;
    CoreClient core(server.channel());
    // Three cases: a key with a space, a value with a line break and an empty key. Each must fail
    // with INVALID_ARGUMENT.
    for (const auto &metadata :
         std::vector<std::map<std::string, std::string>>{{{"bad key", "v"}}, {{"x-ok", "line\nbreak"}}, {{"", "v"}}}) {
        auto reply = test::run(core.start({}, {.metadata = metadata}));
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error().error_code(), grpc::StatusCode::INVALID_ARGUMENT);
        // The bad value's text must not appear in the error message.
        EXPECT_EQ(reply.error().error_message().find("line"), std::string::npos) << "values stay out of errors";
    }
    Collected<qcore::LogMessage> log;
    // A stream reports the same refusal through onDone instead of failing when it opens.
    auto stream = core.logListener({}, log.handlers(), {.metadata = {{"bad key", "v"}}});
    ASSERT_TRUE(waitUntil([&] { return log.done.has_value(); }));
    EXPECT_EQ(log.done->error_code(), grpc::StatusCode::INVALID_ARGUMENT);
}

TEST(CoreClients, ServerStreamDeliversItsItemsThenItsEnd)
{
    test::TestServer server;
    CoreClient core(server.channel());
    Collected<qcore::CoreInfoResponse> states;
    auto stream = core.coreInfoListener({}, states.handlers());
    // The stream is active until its end is delivered and inactive after onDone.
    EXPECT_TRUE(stream.isActive());
    ASSERT_TRUE(waitUntil([&] { return states.done.has_value(); }));
    ASSERT_EQ(states.items.size(), 2u);
    EXPECT_EQ(states.items[0].corestate(), qcore::STARTING);
    EXPECT_EQ(states.items[1].corestate(), qcore::STARTED);
    EXPECT_TRUE(states.done->ok());
    // Items and the end both reach the handlers on the Qt thread.
    EXPECT_FALSE(states.offThread);
    EXPECT_FALSE(stream.isActive());
}

// A core that sends whole big groups as fast as it can gets them read at the pace, while small
// items (the log lines above) come as they are sent.
TEST(CoreClients, BigStreamItemsAreReadAtThePace)
{
    test::TestServer server;
    CoreClient core(server.channel());
    Collected<qcore::OutboundGroupList> lists;
    std::vector<std::chrono::steady_clock::time_point> arrivals;
    auto handlers = lists.handlers();
    // Wraps the collecting handler so that each arrival is timed before the item is stored.
    handlers.onItem = [&, onItem = handlers.onItem](qcore::OutboundGroupList list) {
        arrivals.push_back(std::chrono::steady_clock::now());
        onItem(std::move(list));
    };
    auto stream = core.outboundsInfo({}, std::move(handlers));
    ASSERT_TRUE(waitUntil([&] { return lists.items.size() >= 4; }));
    stream.cancel();
    // The first item is larger than kPacedItemBytes, so pacing applies to it.
    ASSERT_GT(lists.items[0].ByteSizeLong(), detail::kPacedItemBytes);
    EXPECT_EQ(lists.items[3].items(0).items_size(), 25000);
    // The first comes at once, the three after it a pace apart (less the loop's slack).
    EXPECT_GE(arrivals[3] - arrivals[0], 3 * detail::kBigItemPace - 100ms);
    // The core sees the client's cancel as a cancelled call.
    EXPECT_TRUE(waitUntil([&] { return server.core.cancelledCalls == 1; }));
    EXPECT_FALSE(lists.done) << "a cancelled stream stays silent";
}

TEST(CoreClients, CancellingAStreamEndsTheCallAtTheCore)
{
    test::TestServer server;
    Collected<qcore::LogMessage> log;
    ResponseStream<qcore::LogMessage> stream;
    {
        // The client is destroyed at the end of this scope while its stream keeps running.
        CoreClient core(server.channel()); // the stream outlives its client
        auto handlers = log.handlers();
        auto onItem = handlers.onItem;
        // Resetting the stream from inside its own onItem must end the call without crashing, and
        // no further item or onDone may follow.
        handlers.onItem = [&, onItem](qcore::LogMessage line) {
            onItem(std::move(line));
            if (log.items.size() == 3)
                stream = {}; // dropped from inside its own handler
        };
        stream = core.logListener({}, std::move(handlers));
    }
    // The wait holds until the core has both counted the cancel and closed its log stream.
    ASSERT_TRUE(waitUntil([&] { return server.core.cancelledCalls == 1 && server.core.openLogStreams == 0; }));
    // Gives any late item time to be delivered, to show that none is.
    spinFor(50);
    EXPECT_EQ(log.items.size(), 3u);
    EXPECT_FALSE(log.done) << "a cancelled stream stays silent";

    // cancel() while items are queued, then a handle dropped before any item came
    CoreClient core(server.channel());
    Collected<qcore::LogMessage> second;
    auto running = core.logListener({}, second.handlers());
    ASSERT_TRUE(waitUntil([&] { return !second.items.empty(); }));
    running.cancel();
    // The second cancel() must do nothing; the count of cancelled calls checked below stays at 2.
    running.cancel();
    EXPECT_FALSE(running.isActive());
    const auto seen = second.items.size();
    ASSERT_TRUE(waitUntil([&] { return server.core.cancelledCalls == 2; }));
    spinFor(30);
    // Items that were queued but not yet handed over when cancel() ran are never delivered.
    EXPECT_EQ(second.items.size(), seen);

    Collected<qcore::LogMessage> third;
    {
        // Destroying the handle at once cancels the call: no items and no onDone reach the
        // handlers, and the core's stream closes.
        auto dropped = core.logListener({}, third.handlers());
    }
    spinFor(100);
    EXPECT_TRUE(third.items.empty());
    EXPECT_FALSE(third.done);
    EXPECT_TRUE(waitUntil([&] { return server.core.openLogStreams == 0; }));
}

TEST(CoreClients, ACancellationTokenEndsPendingCalls)
{
    test::TestServer server;
    CoreClient core(server.channel());
    auto token = std::make_shared<CallCancellation>();
    // The token is cancelled from a Qt timer while selectOutbound is still waiting on the server.
    QTimer::singleShot(50, [token] { token->cancel(); });
    QElapsedTimer timer;
    timer.start();
    auto reply = test::run(core.selectOutbound({}, {.cancellation = token}));
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().error_code(), grpc::StatusCode::CANCELLED);
    // The 250 ms bound shows that the cancellation ended the call well before the server's reply.
    EXPECT_LT(timer.elapsed(), 250);
    EXPECT_TRUE(waitUntil([&] { return server.core.cancelledCalls == 1; }));

    // a token cancelled beforehand: nothing goes out
    auto late = test::run(core.selectOutbound({}, {.cancellation = token}));
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().error_code(), grpc::StatusCode::CANCELLED);
    Collected<qcore::LogMessage> log;
    auto stream = core.logListener({}, log.handlers(), {.cancellation = token});
    // onDone is always deferred through the event loop, even when the stream fails before anything
    // is sent.
    EXPECT_FALSE(log.done) << "onDone never runs inside the call that opens the stream";
    ASSERT_TRUE(waitUntil([&] { return log.done.has_value(); }));
    EXPECT_EQ(log.done->error_code(), grpc::StatusCode::CANCELLED);
    // The stream never reached the core.
    EXPECT_EQ(server.core.openLogStreams, 0);
}

TEST(CoreClients, ACoreThatGoesAwayGivesACoreGoneError)
{
    std::string address;
    {
        // Binds a free localhost port and then closes it at the end of the scope, leaving an
        // address with no listener.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        address = "127.0.0.1:" + std::to_string(probe.serverPort());
    }
    auto nobody = test::run(CoreClient(channelTo(address)).getSystemInfo({}));
    ASSERT_FALSE(nobody);
    EXPECT_TRUE(isCoreGoneError(nobody.error())) << nobody.error().error_code();

    auto server = std::make_unique<test::TestServer>();
    CoreClient core(server->channel());
    Collected<qcore::LogMessage> log;
    auto stream = core.logListener({}, log.handlers());
    ASSERT_TRUE(waitUntil([&] { return !log.items.empty(); }));
    // Destroying the server mid-stream must end the stream with an error that counts as core-gone.
    server.reset();
    ASSERT_TRUE(waitUntil([&] { return log.done.has_value(); }));
    EXPECT_FALSE(log.done->ok());
    EXPECT_TRUE(isCoreGoneError(*log.done)) << log.done->error_code() << " " << log.done->error_message();
}

TEST(CoreClients, CoreGoneErrorTest)
{
    const std::string forced = "stream ended: Connection is being forcefully terminated (code 2)";
    // Pairs of error and expected result. A plain runtime_error does not count, even with the same
    // text. UNKNOWN counts only with the forced-termination message, UNAVAILABLE always counts,
    // and INTERNAL with that message does not. A non-exception value and null do not count.
    const std::vector<std::pair<std::exception_ptr, bool>> errors = {
        {std::make_exception_ptr(std::runtime_error("Connection is being forcefully terminated")), false},
        {std::make_exception_ptr(GrpcError(grpc::Status(grpc::StatusCode::UNKNOWN, ""))), false},
        {std::make_exception_ptr(GrpcError(grpc::Status(grpc::StatusCode::UNKNOWN, forced))), true},
        {std::make_exception_ptr(GrpcError(grpc::Status(grpc::StatusCode::UNAVAILABLE, ""))), true},
        {std::make_exception_ptr(GrpcError(grpc::Status(grpc::StatusCode::INTERNAL, forced))), false},
        {std::make_exception_ptr(42), false},
        {nullptr, false},
    };
    for (std::size_t i = 0; i < errors.size(); ++i)
        EXPECT_EQ(isCoreGoneError(errors[i].first), errors[i].second) << i;
    EXPECT_TRUE(isCoreGoneError(grpc::Status(grpc::StatusCode::UNAVAILABLE, "failed to connect")));
    EXPECT_FALSE(isCoreGoneError(grpc::Status(grpc::StatusCode::DEADLINE_EXCEEDED, "")));
    EXPECT_FALSE(isCoreGoneError(grpc::Status::OK));
}

TEST(CoreClients, BadBytesFromTheCoreGiveFailuresNotCrashes)
{
    test::RawReplyService raw;
    qcore::LogMessage a, c, broken;
    a.set_message("a");
    c.set_message("c");
    const std::string notUtf8 = std::string("\x1a\x03") + "b\xff\xfe";
    // GetSystemInfo is scripted with bytes that do not decode, and Start with no reply frame at
    // all.
    raw.script("/qcore.Core/GetSystemInfo", {"\xff\xff\xff"});
    raw.script("/qcore.Core/Start", {});
    // The second frame holds a string that is not UTF-8, and the last frame does not decode.
    raw.script("/qcore.Core/LogListener", {a.SerializeAsString(), notUtf8, c.SerializeAsString(), "\x1a\x09trunc"});
    test::TestServer server(&raw);
    CoreClient core(server.channel());

    auto garbage = test::run(core.getSystemInfo({}));
    ASSERT_FALSE(garbage);
    EXPECT_EQ(garbage.error().error_code(), grpc::StatusCode::INTERNAL);
    EXPECT_EQ(garbage.error().error_message(), "the reply of /qcore.Core/GetSystemInfo does not decode");

    auto noReply = test::run(core.start({}));
    ASSERT_FALSE(noReply);
    EXPECT_EQ(noReply.error().error_code(), grpc::StatusCode::INTERNAL);

    Collected<qcore::LogMessage> log;
    auto stream = core.logListener({}, log.handlers());
    ASSERT_TRUE(waitUntil([&] { return log.done.has_value(); }));
    // The bad string frame is skipped and the stream goes on to "c".
    ASSERT_EQ(log.items.size(), 2u) << "the line that is not UTF-8 is skipped";
    EXPECT_EQ(log.items[0].message(), "a");
    EXPECT_EQ(log.items[1].message(), "c");
    // The frame that does not decode ends the stream with INTERNAL.
    EXPECT_EQ(log.done->error_code(), grpc::StatusCode::INTERNAL);
}

// ---- every method reaches the service definition's method of the same types ----

struct Reached {
    // The client operation's name, compared with the proto method name whose first letter is
    // lowered.
    std::string client;
    std::string method;
    bool stream;
    std::string request;
    std::string reply;
};

// For example, "SayHello" becomes "sayHello"; an empty name is returned unchanged.
std::string lowerCamel(std::string name)
{
    if (!name.empty())
        name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
    return name;
}

// Calls a unary operation with a default request and default options, expects success, and records
// the request and reply type names.
template <typename Client, typename Req, typename Resp>
Reached reach(const Client &client, Reply<Resp> (Client::*method)(const Req &, const CallOptions &) const,
              std::string name)
{
    auto reply = test::run((client.*method)(Req{}, CallOptions{}));
    EXPECT_TRUE(reply) << name;
    return {std::move(name), {}, false, Req::descriptor()->full_name(), Resp::descriptor()->full_name()};
}

// Calls a streaming operation and expects exactly one item followed by its end.
template <typename Client, typename Req, typename Item>
Reached reach(const Client &client,
              ResponseStream<Item> (Client::*method)(const Req &, StreamHandlers<Item>, const CallOptions &) const,
              std::string name)
{
    Collected<Item> got;
    auto stream = (client.*method)(Req{}, got.handlers(), CallOptions{});
    EXPECT_TRUE(waitUntil([&] { return got.done.has_value(); })) << name;
    EXPECT_EQ(got.items.size(), 1u) << name;
    return {std::move(name), {}, true, Req::descriptor()->full_name(), Item::descriptor()->full_name()};
}

TEST(CoreClients, EveryMethodCallsItsPathWithItsTypes)
{
    test::RawReplyService raw;
    test::TestServer server(&raw);
    const CoreClient core(server.channel());
    const HelloClient hello(server.channel());
    const QuorvelAdminBGClient admin(server.channel());
    // The list order must match the order in which the raw service records paths, because the two
    // are compared by index.
    std::vector<Reached> reached = {
        reach(core, &CoreClient::start, "start"),
        reach(core, &CoreClient::coreInfoListener, "coreInfoListener"),
        reach(core, &CoreClient::outboundsInfo, "outboundsInfo"),
        reach(core, &CoreClient::mainOutboundsInfo, "mainOutboundsInfo"),
        reach(core, &CoreClient::getSystemInfo, "getSystemInfo"),
        reach(core, &CoreClient::getSystemInfoStream, "getSystemInfoStream"),
        reach(core, &CoreClient::parse, "parse"),
        reach(core, &CoreClient::changeQuorvelSettings, "changeQuorvelSettings"),
        reach(core, &CoreClient::stop, "stop"),
        reach(core, &CoreClient::hotReload, "hotReload"),
        reach(core, &CoreClient::selectOutbound, "selectOutbound"),
        reach(core, &CoreClient::urlTest, "urlTest"),
        reach(core, &CoreClient::uploadTest, "uploadTest"),
        reach(core, &CoreClient::downloadTest, "downloadTest"),
        reach(core, &CoreClient::clearSpeedTests, "clearSpeedTests"),
        reach(core, &CoreClient::setSystemProxyEnabled, "setSystemProxyEnabled"),
        reach(core, &CoreClient::logListener, "logListener"),
        reach(core, &CoreClient::getLANIP, "getLANIP"),
        reach(core, &CoreClient::isAdmin, "isAdmin"),
        reach(core, &CoreClient::needAdminBgService, "needAdminBgService"),
        reach(core, &CoreClient::ensureAdminBgService, "ensureAdminBgService"),
        reach(core, &CoreClient::listCrashReports, "listCrashReports"),
        reach(core, &CoreClient::exportDiagnostics, "exportDiagnostics"),
        reach(core, &CoreClient::fetchUrl, "fetchUrl"),
        reach(core, &CoreClient::startDeepSearch, "startDeepSearch"),
        reach(hello, &HelloClient::sayHello, "sayHello"),
        reach(admin, &QuorvelAdminBGClient::reload, "reload"),
        reach(admin, &QuorvelAdminBGClient::restart, "restart"),
        reach(admin, &QuorvelAdminBGClient::status, "status"),
    };
    const auto paths = raw.calledPaths();
    ASSERT_EQ(paths.size(), reached.size());
    std::set<std::string> coreMethods;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        // "/package.Service/Method" -> "package.Service.Method"
        std::string full = paths[i].substr(1);
        full[full.find('/')] = '.';
        // Looks the path up in the generated descriptor pool, so the types and the streaming kind
        // come from the compiled service definition.
        const auto *method = google::protobuf::DescriptorPool::generated_pool()->FindMethodByName(full);
        ASSERT_NE(method, nullptr);
        EXPECT_EQ(lowerCamel(method->name()), reached[i].client);
        EXPECT_EQ(method->server_streaming(), reached[i].stream);
        // None of the methods reached streams from the client side.
        EXPECT_FALSE(method->client_streaming());
        EXPECT_EQ(method->input_type()->full_name(), reached[i].request);
        EXPECT_EQ(method->output_type()->full_name(), reached[i].reply);
        if (method->service()->full_name() == "qcore.Core")
            coreMethods.insert(method->name());
    }
    // Counts the distinct Core methods that were reached against the service's method count, so a
    // Core method with no client operation fails the test.
    EXPECT_EQ(static_cast<int>(coreMethods.size()),
              qcore::StartRequest::descriptor()->file()->FindServiceByName("Core")->method_count())
        << "every method of qcore.Core has its client operation";
}

} // namespace
} // namespace wendrake
