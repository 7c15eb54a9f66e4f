/*
 * Checks the helpers that run an action and turn anything it throws into a failure value: the
 * coroutine exceptionHandler, exceptionHandlerSync, and handleExceptions over a stream. Each
 * helper gets toFailure, which forwards the caught Error and optional stack trace to
 * ConnectionFailure::fromError. Values and error results returned by the action pass through
 * unchanged. Throws become unexpected failures, including one after a suspension and one of a
 * non-exception type. The stream case shows that an error event becomes a failure value without
 * ending the stream.
 */
#include "core/failure/exception_handler.h"
#include "core/utils/stream.h"
#include "features/connection/model/connection_failure.h"

#include "support/test_support.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace wendrake;
using namespace std::chrono_literals;

namespace {

using Result = std::expected<int, ConnectionFailure>;

// Has the converter signature the handlers take: the caught Error plus an optional stack trace.
ConnectionFailure toFailure(Error error, std::optional<QString> stackTrace)
{
    return ConnectionFailure::fromError(error, std::move(stackTrace));
}

// Suspends first, so the throw happens after the caller awaited.
QCoro::Task<Result> settleThenThrow()
{
    // The timer lives in the coroutine frame, so the co_await resumes only after it fires and the
    // throw follows that.
    QTimer timer;
    timer.start(5ms);
    co_await timer;
    throw std::runtime_error("socket closed");
}

QCoro::Task<Result> answer(Result r)
{
    co_return r;
}

} // namespace

TEST(ExceptionHandler, PassesResultsAndTurnsThrowsIntoFailures)
{
    // A successful result passes through untouched.
    EXPECT_EQ(test::run(exceptionHandler<int, ConnectionFailure>([] { return answer(7); }, toFailure)), Result(7));

    const Result left = std::unexpected(ConnectionFailure(ConnectionFailure::MissingPrivilege{}));
    // An error result returned normally is passed on as is, not wrapped again.
    EXPECT_EQ(test::run(exceptionHandler<int, ConnectionFailure>([&] { return answer(left); }, toFailure)), left);

    const Result thrown = test::run(exceptionHandler<int, ConnectionFailure>(settleThenThrow, toFailure));
    ASSERT_FALSE(thrown);
    // The trace prints as null, so the handler supplied no stack trace for this throw.
    EXPECT_EQ(thrown.error().toString(),
              QStringLiteral("ConnectionFailure.unexpected(error: socket closed, stackTrace: null)"));

    // Not a std::exception: still caught.
    const Result odd =
        test::run(exceptionHandler<int, ConnectionFailure>([]() -> QCoro::Task<Result> { throw 42; }, toFailure));
    ASSERT_FALSE(odd);
    // A thrown int still ends up as the unexpected alternative.
    EXPECT_TRUE(odd.error().as<ConnectionFailure::UnexpectedConnectionFailure>());
}

TEST(ExceptionHandler, SynchronousActions)
{
    const auto ok = exceptionHandlerSync([] { return Result(3); }, toFailure);
    EXPECT_EQ(ok, Result(3));
    const auto failed = exceptionHandlerSync([]() -> Result { throw std::logic_error("bad state"); }, toFailure);
    ASSERT_FALSE(failed);
    // The expected value is built from a fresh logic_error with the same text; equality holds
    // because inner errors compare by value.
    EXPECT_EQ(failed.error(),
              ConnectionFailure::unexpected(Error(std::make_exception_ptr(std::logic_error("bad state")))));
}

TEST(StreamExceptionHandler, ErrorsBecomeFailuresAndTheStreamGoesOn)
{
    StreamController<int> source;
    std::vector<Result> seen;
    bool ended = false;
    StreamSink<Result> sink;
    sink.onValue = [&](Result r) { seen.push_back(std::move(r)); };
    sink.onDone = [&] { ended = true; };
    // Values become successful Results and error events become failures through toFailure.
    auto subscription = handleExceptions<ConnectionFailure>(source.stream(), toFailure).listen(sink);

    source.add(1);
    source.addError(Error(QStringLiteral("stream broke")));
    source.add(2);
    // The error event did not end the stream; onDone runs only after close().
    EXPECT_FALSE(ended);
    source.close();

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], Result(1));
    ASSERT_FALSE(seen[1]);
    EXPECT_EQ(seen[1].error(), ConnectionFailure::unexpected(Error(QStringLiteral("stream broke"))));
    EXPECT_EQ(seen[2], Result(2));
    EXPECT_TRUE(ended);
}
