/*
 * Maps log records to report events and breadcrumbs, decides which errors may leave the process,
 * and defines the default client and a process-wide log sink. Once subscribed, each root log
 * record goes through toErrorReports: its error is judged by canLogEvent, severe records become
 * events, and info-and-above records become breadcrumbs. The client passes events through
 * errorReportBeforeSend, which drops errors that may not be sent and blanks the user. The sink is
 * a function-local static that holds the subscription id and the client.
 */
#include "core/analytics/error_report.h"

#include "core/http_client/http_error.h"

namespace wendrake {

QString reportLevelName(ReportLevel level)
{
    switch (level) {
    case ReportLevel::debug:
        return QStringLiteral("debug");
    case ReportLevel::info:
        return QStringLiteral("info");
    case ReportLevel::warning:
        return QStringLiteral("warning");
    case ReportLevel::error:
        return QStringLiteral("error");
    case ReportLevel::fatal:
        return QStringLiteral("fatal");
    }
    // Reached only for values outside the enumerators.
    return {};
}

std::optional<ReportLevel> toReportLevel(Level level)
{
    switch (level) {
    case Level::FINEST:
    case Level::FINER:
    case Level::FINE:
        return ReportLevel::debug;
    case Level::CONFIG:
    case Level::INFO:
        return ReportLevel::info;
    case Level::WARNING:
        return ReportLevel::warning;
    case Level::SEVERE:
        return ReportLevel::error;
    case Level::SHOUT:
        return ReportLevel::fatal;
    // Levels without a mapping give no report level; toBreadcrumb then falls back to info.
    default:
        return std::nullopt;
    }
}

#ifndef WENDRAKE_REPORT_ADDRESS
// Fallback used when the build defines no report address.
#define WENDRAKE_REPORT_ADDRESS ""
#endif

QString buildReportAddress()
{
    return QString::fromUtf8(WENDRAKE_REPORT_ADDRESS);
}

void ErrorReportLogIntegration::apply(ReportClientSettings &settings) const
{
    settings.integrations.append(QString::fromLatin1(name));
}

ReportClientSettings errorReportSettings()
{
    ReportClientSettings settings;
    settings.address = buildReportAddress();
    settings.debug = false;
    settings.attachThreads = true;
    // The machine's name is not sent.
    settings.serverName = QString();
    settings.tracesSampleRate = 0.2;
    ErrorReportLogIntegration().apply(settings);
    settings.beforeSend = errorReportBeforeSend;
    return settings;
}

void DefaultErrorReportClient::start(const ReportClientSettings &settings)
{
    m_settings = settings;
    // Reporting turns on only with an address; events and breadcrumbs given while it is off are
    // dropped.
    m_enabled = !settings.address.isEmpty();
    if (!m_enabled)
        infraLogger(QStringLiteral("ErrorReportClient")).debug(QStringLiteral("no report address, reports stay off"));
}

void DefaultErrorReportClient::close()
{
    m_enabled = false;
}

void DefaultErrorReportClient::captureEvent(ReportEvent event, std::optional<QString>)
{
    if (!m_enabled)
        return;
    if (m_settings.beforeSend) {
        // The hook may rewrite the event, or return nothing to drop it.
        auto kept = m_settings.beforeSend(std::move(event), ReportHint{});
        if (!kept)
            return;
        m_outbox.push_back(std::move(*kept));
        return;
    }
    m_outbox.push_back(std::move(event));
}

void DefaultErrorReportClient::addBreadcrumb(Breadcrumb breadcrumb)
{
    if (m_enabled)
        m_breadcrumbs.push_back(std::move(breadcrumb));
}

const Provider<std::shared_ptr<ErrorReportClient>> errorReportClientProvider(
    QStringLiteral("errorReportClientProvider"), Lifetime::keepAlive,
    [](Ref &) -> std::shared_ptr<ErrorReportClient> { return std::make_shared<DefaultErrorReportClient>(); });

bool canSendEvent(const Error *error)
{
    if (!error)
        return true;
    // A wrapped unexpected failure is judged by the error it carries; a null inner error counts as
    // sendable.
    if (const UnexpectedFailure *unexpected = error->unexpected())
        return canSendEvent(unexpected->error.get());
    // Socket, protocol and TLS handshake errors of the network layer reach the rest of the
    // system only inside the HTTP client's error.
    if (error->as<HttpException>())
        return false;
    // Expected failures, measured or not, are never sent.
    switch (error->failureKind()) {
    case FailureKind::expected:
    case FailureKind::expectedMeasured:
        return false;
    default:
        return true;
    }
}

bool canLogEvent(const Error *error)
{
    // Measured expected failures still pass here: their breadcrumbs are kept, while
    // errorReportBeforeSend drops them as events.
    if (error && error->failureKind() == FailureKind::expectedMeasured)
        return true;
    return canSendEvent(error);
}

std::optional<ReportEvent> errorReportBeforeSend(ReportEvent event, const ReportHint &)
{
    if (!canSendEvent(event.error ? &*event.error : nullptr))
        return std::nullopt;
    // Replaces any user data with an empty name and email and a fixed address.
    event.user = ReportUser{QString(), QString(), QStringLiteral("0.0.0.0")};
    return event;
}

ReportEvent toReportEvent(const LogRecord &record, std::optional<Error> error)
{
    ReportEvent event;
    event.timestamp = record.time;
    event.logger = record.loggerName;
    event.level = toReportLevel(record.level);
    event.message = record.message;
    event.error = std::move(error);
    event.extra["LogRecord.sequenceNumber"] = record.sequenceNumber;
    return event;
}

Breadcrumb toBreadcrumb(const LogRecord &record)
{
    Breadcrumb crumb;
    crumb.message = record.message;
    crumb.category = QStringLiteral("log");
    crumb.type = QStringLiteral("debug");
    crumb.timestamp = record.time;
    // A level without a mapping is recorded as info.
    crumb.level = toReportLevel(record.level).value_or(ReportLevel::info);
    if (record.error)
        crumb.data["LogRecord.error"] = record.error->toStdString();
    if (record.stackTrace)
        crumb.data["LogRecord.stackTrace"] = record.stackTrace->toStdString();
    crumb.data["LogRecord.loggerName"] = record.loggerName.toStdString();
    crumb.data["LogRecord.sequenceNumber"] = record.sequenceNumber;
    return crumb;
}

void toErrorReports(ErrorReportClient &client, const LogRecord &record, const Error *error)
{
    // A typed error passed in wins, then the record's error value, then its text wrapped as an
    // Error.
    std::optional<Error> held;
    if (error)
        held = *error;
    else if (record.errorValue)
        held = *record.errorValue;
    else if (record.error)
        held = Error(*record.error);
    const Error *judged = held ? &*held : nullptr;
    if (!canLogEvent(judged))
        return;
    // Only records at SEVERE or above become events; records at INFO or above also leave a
    // breadcrumb, so a severe record yields both.
    if (int(record.level) >= int(Level::SEVERE))
        client.captureEvent(toReportEvent(record, held), record.stackTrace);
    if (int(record.level) >= int(Level::INFO))
        client.addBreadcrumb(toBreadcrumb(record));
}

namespace {

struct Sink {
    std::optional<int> id;
    std::shared_ptr<ErrorReportClient> client;
};

Sink &sink()
{
    static Sink s;
    return s;
}

} // namespace

void logEnableErrorReports(std::shared_ptr<ErrorReportClient> client)
{
    Sink &s = sink();
    // A second enable keeps the first client and subscription.
    if (s.id)
        return;
    s.client = std::move(client);
    s.id = logroot::subscribe([](const LogRecord &record) {
        // Reads the client through sink() on each record, so a record logged after disable finds
        // no client and is ignored.
        if (auto c = sink().client)
            toErrorReports(*c, record, nullptr);
    });
}

void logDisableErrorReports()
{
    Sink &s = sink();
    if (s.id)
        logroot::unsubscribe(*s.id);
    s.id.reset();
    s.client.reset();
}

bool errorReportsSubscribed()
{
    return sink().id.has_value();
}

} // namespace wendrake
