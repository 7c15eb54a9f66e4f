#pragma once

#include "core/analytics/error_report.h"
#include "core/preferences/preferences_entry.h"
#include "core/provider/provider.h"

#include <QPointer>

namespace wendrake {

// The consent to error reporting; loading while a change is in progress.
class AnalyticsController : public Notifier {
    Q_OBJECT
public:
    static constexpr const char *key = "enable_analytics";

    AnalyticsController(PreferencesStore store, std::shared_ptr<ErrorReportClient> client);

    const AsyncValue<bool> &state() const { return m_state; }

    QCoro::Task<void> enableAnalytics() { return enable(QPointer<AnalyticsController>(this)); }
    QCoro::Task<void> disableAnalytics() { return disable(QPointer<AnalyticsController>(this)); }

private:
    static QCoro::Task<void> enable(QPointer<AnalyticsController> self);
    static QCoro::Task<void> disable(QPointer<AnalyticsController> self);
    void setState(AsyncValue<bool> state);

    PreferencesEntry<bool> m_entry;
    std::shared_ptr<ErrorReportClient> m_client;
    AsyncValue<bool> m_state;
};

// False when absent.
bool readAnalyticsEnabled(const PreferencesStore &store);

// Kept alive; needs the preferences store to be open.
extern const Provider<std::shared_ptr<AnalyticsController>> analyticsControllerProvider;

} // namespace wendrake
