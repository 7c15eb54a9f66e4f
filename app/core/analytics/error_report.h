#pragma once

// Error reporting: what a log record becomes, what may be sent, and the report client.

#include "core/logger/logger.h"
#include "core/model/failures.h"
#include "core/provider/provider.h"

#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace wendrake {

enum class ReportLevel { debug, info, warning, error, fatal };
QString reportLevelName(ReportLevel level);
std::optional<ReportLevel> toReportLevel(Level level);

struct ReportUser {
    QString username;
    QString email;
    QString ipAddress;
    bool operator==(const ReportUser &) const = default;
};

struct ReportEvent {
    LogTime timestamp{};
    QString logger;
    std::optional<ReportLevel> level;
    QString message;
    std::optional<Error> error;
    nlohmann::ordered_json extra = nlohmann::ordered_json::object();
    std::optional<ReportUser> user;
};

struct Breadcrumb {
    QString message;
    QString category;
    QString type;
    LogTime timestamp{};
    ReportLevel level = ReportLevel::info;
    nlohmann::ordered_json data = nlohmann::ordered_json::object();
};

struct ReportHint {};

using BeforeSend = std::function<std::optional<ReportEvent>(ReportEvent, const ReportHint &)>;

struct ReportClientSettings {
    QString address;
    bool debug = false;
    bool attachThreads = true;
    QString serverName;
    double tracesSampleRate = 0.2;
    QStringList integrations;
    BeforeSend beforeSend;
};

// The report address of this build: empty, so nothing is ever sent.
QString buildReportAddress();
// The settings the client is started with.
ReportClientSettings errorReportSettings();

// Adds "LoggingIntegration" to the client's integrations.
struct ErrorReportLogIntegration {
    static constexpr const char *name = "LoggingIntegration";
    void apply(ReportClientSettings &settings) const;
};

class ErrorReportClient {
public:
    virtual ~ErrorReportClient() = default;
    // May throw; the caller sees the error.
    virtual void start(const ReportClientSettings &settings) = 0;
    virtual void close() = 0;
    virtual void captureEvent(ReportEvent event, std::optional<QString> stackTrace) = 0;
    virtual void addBreadcrumb(Breadcrumb breadcrumb) = 0;
};

// The production client. Without a report address it switches itself off when started and every
// capture and breadcrumb comes to nothing. This build has no transport: with an address, the events
// the before-send hook lets through are only kept in outbox().
class DefaultErrorReportClient : public ErrorReportClient {
public:
    void start(const ReportClientSettings &settings) override;
    void close() override;
    void captureEvent(ReportEvent event, std::optional<QString> stackTrace) override;
    void addBreadcrumb(Breadcrumb breadcrumb) override;

    bool enabled() const { return m_enabled; }
    const std::vector<ReportEvent> &outbox() const { return m_outbox; }
    const std::vector<Breadcrumb> &breadcrumbs() const { return m_breadcrumbs; }

private:
    ReportClientSettings m_settings;
    bool m_enabled = false;
    std::vector<ReportEvent> m_outbox;
    std::vector<Breadcrumb> m_breadcrumbs;
};

extern const Provider<std::shared_ptr<ErrorReportClient>> errorReportClientProvider;

bool canSendEvent(const Error *error);
bool canLogEvent(const Error *error);
std::optional<ReportEvent> errorReportBeforeSend(ReportEvent event, const ReportHint &hint);

ReportEvent toReportEvent(const LogRecord &record, std::optional<Error> error);
Breadcrumb toBreadcrumb(const LogRecord &record);

// What the sink does with one record. The root stream carries errors as text, so a record's error
// reaches the filter as a plain text unless the caller passes the typed error.
void toErrorReports(ErrorReportClient &client, const LogRecord &record, const Error *error);

// Subscribes the sink to the root stream once; a second call does nothing.
void logEnableErrorReports(std::shared_ptr<ErrorReportClient> client);
void logDisableErrorReports();
bool errorReportsSubscribed();

} // namespace wendrake
