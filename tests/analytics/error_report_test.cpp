/*
 * Checks the error-report path from several sides: which errors may be sent or logged, how a log
 * record becomes an event and breadcrumbs by level, what the before-send hook keeps, the default
 * client's settings, and how analytics consent hooks the logger up to a client. A made-up failure
 * family gives one alternative per failure base class, so each filter rule is tested without real
 * failures. A recording client turns every call into a short string such as "event:error" or
 * "breadcrumb:info", which lets each case compare the whole call sequence at once.
 */
#include "core/analytics/analytics_controller.h"
#include "core/analytics/error_report.h"
#include "core/http_client/http_error.h"

#include "../preferences/preferences_fixture.h"

#include <gtest/gtest.h>

namespace wendrake::test {
namespace {

// A failure family with one alternative per capability.
struct TestUnexpected : UnexpectedFailure {};
struct TestExpected : ExpectedFailure {};
struct TestMeasured : ExpectedMeasuredFailure {};
struct TestPlain {};
// Error is built straight from this type, which offers a value() that returns the variant and
// fixed text from present and toString; that fixed text is why a reported error later prints as
// "TestFailure".
struct TestFailure {
    std::variant<TestUnexpected, TestExpected, TestMeasured, TestPlain> v;
    const auto &value() const { return v; }
    PresentationPair present(const Translations &) const { return {QStringLiteral("test"), std::nullopt}; }
    QString toString() const { return QStringLiteral("TestFailure"); }
};

// The inner error is held through a shared pointer on the unexpected alternative, so the filters
// can look inside the wrapper and judge it by what it wraps.
Error unexpectedWrapping(const Error &inner)
{
    TestUnexpected u;
    u.error = std::make_shared<const Error>(inner);
    return Error(TestFailure{u});
}

// A refused connection wrapped as an HTTP exception; the filter table expects it to be neither
// sent nor logged.
const Error httpError = Error(HttpException(HttpError{HttpErrorKind::connectionError, std::nullopt, "refused"}));

// Every call the sink and the controller make.
class RecordingClient : public ErrorReportClient {
public:
    void start(const ReportClientSettings &s) override
    {
        calls.append(QStringLiteral("start"));
        // The settings are kept so tests can check what the controller passed when it started the
        // client.
        settings = s;
    }
    void close() override { calls.append(QStringLiteral("close")); }
    void captureEvent(ReportEvent event, std::optional<QString> stackTrace) override
    {
        // Level is dereferenced without a check, so every event these tests produce must carry a
        // level.
        calls.append(QStringLiteral("event:") + reportLevelName(*event.level));
        events.push_back(std::move(event));
        traces.push_back(stackTrace);
    }
    void addBreadcrumb(Breadcrumb breadcrumb) override
    {
        calls.append(QStringLiteral("breadcrumb:") + reportLevelName(breadcrumb.level));
        breadcrumbs.push_back(std::move(breadcrumb));
    }

    QStringList calls;
    ReportClientSettings settings;
    std::vector<ReportEvent> events;
    std::vector<std::optional<QString>> traces;
    std::vector<Breadcrumb> breadcrumbs;
};

LogRecord record(Level level, std::optional<QString> error = std::nullopt)
{
    LogRecord r;
    r.level = level;
    r.message = QStringLiteral("something happened");
    r.loggerName = QStringLiteral("app.Test");
    r.sequenceNumber = 42;
    r.error = std::move(error);
    r.stackTrace = QStringLiteral("#0  f (a.cpp:1:1)");
    return r;
}

TEST(ErrorReportFilter, WhatMayBeLoggedAndSent)
{
    // The wrapper takes its inner error's verdict: wrapping the HTTP error blocks both, wrapping
    // text allows both, and an empty wrapper allows both. A measured expected failure is the one
    // case that is logged but not sent.
    const struct {
        const char *name;
        std::optional<Error> error;
        bool send;
        bool log;
    } cases[] = {
        {"no error", std::nullopt, true, true},
        {"plain text", Error("boom"), true, true},
        {"http client error", httpError, false, false},
        {"unexpected wrapping http error", unexpectedWrapping(httpError), false, false},
        {"unexpected wrapping text", unexpectedWrapping(Error("boom")), true, true},
        {"unexpected without inner error", Error(TestFailure{TestUnexpected{}}), true, true},
        {"expected failure", Error(TestFailure{TestExpected{}}), false, false},
        {"expected measured failure", Error(TestFailure{TestMeasured{}}), false, true},
        {"unmarked failure", Error(TestFailure{TestPlain{}}), true, true},
    };
    for (const auto &c : cases) {
        // A null pointer stands for a record with no error attached.
        const Error *e = c.error ? &*c.error : nullptr;
        EXPECT_EQ(canSendEvent(e), c.send) << c.name;
        EXPECT_EQ(canLogEvent(e), c.log) << c.name;
    }
}

TEST(ErrorReportFilter, RecordsBecomeEventsAndBreadcrumbsByLevel)
{
    const Error measured(TestFailure{TestMeasured{}});
    const Error wrappedNetwork = unexpectedWrapping(httpError);
    const struct {
        Level level;
        const Error *error;
        QStringList calls;
    } cases[] = {
        {Level::SEVERE, nullptr, {"event:error", "breadcrumb:error"}},
        {Level::SHOUT, nullptr, {"event:fatal", "breadcrumb:fatal"}},
        {Level::WARNING, nullptr, {"breadcrumb:warning"}},
        {Level::INFO, nullptr, {"breadcrumb:info"}},
        {Level::CONFIG, nullptr, {}},
        {Level::FINE, nullptr, {}},
        {Level::SEVERE, &wrappedNetwork, {}},
        {Level::SEVERE, &measured, {"event:error", "breadcrumb:error"}},
    };
    // SEVERE and SHOUT give an event followed by a breadcrumb, at levels error and fatal. WARNING
    // and INFO give a breadcrumb only. CONFIG and FINE give nothing, and a wrapped network error
    // suppresses everything. A measured failure still yields an event at this stage.
    for (const auto &c : cases) {
        // A fresh client per case keeps each call list free of the earlier cases.
        RecordingClient client;
        toErrorReports(client, record(c.level), c.error);
        EXPECT_EQ(client.calls, c.calls) << levelName(c.level).toStdString();
    }

    // The measured failure's event is dropped before sending.
    RecordingClient client;
    toErrorReports(client, record(Level::SEVERE), &measured);
    ASSERT_EQ(client.events.size(), 1u);
    // The measured failure is dropped only here, in the before-send hook, which returns nothing
    // for it.
    EXPECT_FALSE(errorReportBeforeSend(client.events[0], {}));
}

TEST(ErrorReportFilter, EventAndBreadcrumbFields)
{
    RecordingClient client;
    toErrorReports(client, record(Level::SEVERE, QStringLiteral("disk full")), nullptr);
    ASSERT_EQ(client.events.size(), 1u);
    const ReportEvent &event = client.events[0];
    EXPECT_EQ(event.logger, u"app.Test");
    EXPECT_EQ(event.message, u"something happened");
    ASSERT_TRUE(event.error);
    EXPECT_EQ(event.error->toString(), u"disk full");
    // The event's extra holds only the sequence number, while the breadcrumb data below also
    // carries the error, the stack trace and the logger name.
    EXPECT_EQ(event.extra.dump(), R"({"LogRecord.sequenceNumber":42})");
    EXPECT_EQ(client.traces[0], u"#0  f (a.cpp:1:1)");

    const Breadcrumb &crumb = client.breadcrumbs.at(0);
    EXPECT_EQ(crumb.category, u"log");
    EXPECT_EQ(crumb.type, u"debug");
    EXPECT_EQ(crumb.data.dump(), R"j({"LogRecord.error":"disk full","LogRecord.stackTrace":"#0  f (a.cpp:1:1)",)j"
                                 R"j("LogRecord.loggerName":"app.Test","LogRecord.sequenceNumber":42})j");

    auto sent = errorReportBeforeSend(event, {});
    ASSERT_TRUE(sent);
    // The hook replaces the user with the fixed value shown and passes message, extra and level
    // through unchanged.
    EXPECT_EQ(sent->user, (ReportUser{"", "", "0.0.0.0"}));
    EXPECT_EQ(sent->message, event.message);
    EXPECT_EQ(sent->extra, event.extra);
    EXPECT_EQ(sent->level, event.level);
}

TEST(ErrorReportClient, SettingsAndNoAddressMeansNothingLeaves)
{
    const ReportClientSettings settings = errorReportSettings();
    EXPECT_TRUE(settings.address.isEmpty());
    EXPECT_FALSE(settings.debug);
    EXPECT_TRUE(settings.attachThreads);
    EXPECT_TRUE(settings.serverName.isEmpty());
    EXPECT_EQ(settings.tracesSampleRate, 0.2);
    EXPECT_EQ(settings.integrations, QStringList{"LoggingIntegration"});

    // The default settings leave the address empty, so this client stays disabled and keeps
    // neither events nor breadcrumbs.
    DefaultErrorReportClient off;
    off.start(settings);
    EXPECT_FALSE(off.enabled());
    toErrorReports(off, record(Level::SEVERE), nullptr);
    EXPECT_TRUE(off.outbox().empty());
    EXPECT_TRUE(off.breadcrumbs().empty());

    // With an address the hook decides what would go out.
    ReportClientSettings addressed = settings;
    addressed.address = QStringLiteral("https://reports.invalid/1");
    DefaultErrorReportClient on;
    on.start(addressed);
    // Worked case: two SEVERE records make two breadcrumbs, but the hook drops the measured one,
    // so the outbox holds 1. After close, a further record adds nothing to it.
    toErrorReports(on, record(Level::SEVERE), nullptr);
    const Error measured(TestFailure{TestMeasured{}});
    toErrorReports(on, record(Level::SEVERE), &measured);
    ASSERT_EQ(on.outbox().size(), 1u);
    EXPECT_EQ(on.outbox()[0].user->ipAddress, u"0.0.0.0");
    EXPECT_EQ(on.breadcrumbs().size(), 2u);
    on.close();
    toErrorReports(on, record(Level::SEVERE), nullptr);
    EXPECT_EQ(on.outbox().size(), 1u);
}

class AnalyticsControllerTest : public PreferencesFixture {
protected:
    // Whether the sink is subscribed is global state, so each test turns it off to keep it from
    // leaking into the next.
    void TearDown() override { logDisableErrorReports(); }

    // Each container gets its own client but shares the fixture's directory, so a second container
    // sees the preferences stored by the first.
    std::unique_ptr<ProviderContainer> container(std::shared_ptr<RecordingClient> client) const
    {
        const QDir dir(dirPath());
        return std::make_unique<ProviderContainer>(std::vector<Override>{
            appDirectoriesProvider.overrideWithValue(Directories{dir, QDir::temp(), dir}),
            errorReportClientProvider.overrideWithValue(std::shared_ptr<ErrorReportClient>(client))});
    }
};

TEST_F(AnalyticsControllerTest, ConsentSubscribesAndUnsubscribesTheSink)
{
    auto client = std::make_shared<RecordingClient>();
    auto c = container(client);
    auto store = openStore(*c);
    ASSERT_TRUE(store);
    auto controller = c->read(analyticsControllerProvider);
    // Consent starts off, and nothing is subscribed until it is given.
    EXPECT_EQ(controller->state().value(), false);
    EXPECT_FALSE(errorReportsSubscribed());

    run(controller->enableAnalytics());
    EXPECT_EQ(controller->state().value(), true);
    EXPECT_FALSE(controller->state().isLoading());
    EXPECT_EQ(store->get(QStringLiteral("enable_analytics")), PreferenceValue(true));
    EXPECT_TRUE(errorReportsSubscribed());
    EXPECT_EQ(client->settings.integrations, QStringList{"LoggingIntegration"});

    // Enabled twice: still one sink, so one event per record.
    run(controller->enableAnalytics());
    // Enabling a second time must not add a second sink, or each record would reach the client
    // twice.
    client->calls.clear();
    appLogger(QStringLiteral("Test")).error(QStringLiteral("it broke"));
    appLogger(QStringLiteral("Test")).info(QStringLiteral("it went on"));
    EXPECT_EQ(client->calls, (QStringList{"event:error", "breadcrumb:error", "breadcrumb:info"}));

    // A logged error keeps its kind: an expected failure is not reported, an unexpected one is.
    client->calls.clear();
    // Logging through errorWith keeps the error's kind, so the expected failure is filtered before
    // the client is called at all.
    appLogger(QStringLiteral("Test")).errorWith(QStringLiteral("refused"), Error(TestFailure{TestExpected{}}));
    EXPECT_TRUE(client->calls.isEmpty());
    appLogger(QStringLiteral("Test")).errorWith(QStringLiteral("broke"), Error(TestFailure{TestUnexpected{}}));
    EXPECT_EQ(client->calls, (QStringList{"event:error", "breadcrumb:error"}));
    ASSERT_TRUE(client->events.back().error);
    EXPECT_EQ(client->events.back().error->toString(), u"TestFailure");

    run(controller->disableAnalytics());
    EXPECT_EQ(controller->state().value(), false);
    EXPECT_EQ(store->get(QStringLiteral("enable_analytics")), PreferenceValue(false));
    EXPECT_FALSE(errorReportsSubscribed());
    // Withdrawing consent closes the client as its last call, and later log lines no longer reach
    // it.
    EXPECT_EQ(client->calls.last(), u"close");
    client->calls.clear();
    appLogger(QStringLiteral("Test")).error(QStringLiteral("unheard"));
    EXPECT_TRUE(client->calls.isEmpty());

    // A new container reads the stored consent.
    auto again = container(std::make_shared<RecordingClient>());
    ASSERT_TRUE(openStore(*again));
    // The value comes from the stored "enable_analytics" key and not from the earlier container's
    // memory.
    EXPECT_EQ(again->read(analyticsControllerProvider)->state().value(), false);
}

} // namespace
} // namespace wendrake::test
