/*
 * Holds the stored error-reporting consent as an async value. Coroutines change it: they mark the
 * state loading, write the preference, and start or close the report client together with the log
 * sink. Each coroutine takes a guarded pointer and copies the entry and client before its first
 * await. It therefore finishes even if the controller is destroyed meanwhile, and updates the
 * state only if the controller still exists.
 */
#include "core/analytics/analytics_controller.h"

namespace wendrake {

namespace {

Logger &loggy()
{
    return appLogger(QStringLiteral("AnalyticsController"));
}

} // namespace

bool readAnalyticsEnabled(const PreferencesStore &store)
{
    return PreferencesEntry<bool>(store, QString::fromLatin1(AnalyticsController::key), false).read();
}

AnalyticsController::AnalyticsController(PreferencesStore store, std::shared_ptr<ErrorReportClient> client)
    : m_entry(store, QString::fromLatin1(key), false), m_client(std::move(client)),
      m_state(AsyncValue<bool>::data(readAnalyticsEnabled(store)))
{
}

void AnalyticsController::setState(AsyncValue<bool> state)
{
    m_state = std::move(state);
    emit stateChanged();
}

QCoro::Task<void> AnalyticsController::enable(QPointer<AnalyticsController> self)
{
    // Does nothing once the controller is gone or while the state holds no value.
    if (!self || !self->m_state.hasValue())
        co_return;
    loggy().debug(QStringLiteral("enabling analytics"));
    const bool was = *self->m_state.value();
    self->setState(self->m_state.asLoading());
    const auto entry = self->m_entry;
    const auto client = self->m_client;
    // Writes only when consent was off; a failed write is logged and reporting starts anyway.
    if (!was && !co_await entry.write(true))
        loggy().warning(QStringLiteral("could not store the analytics consent"));
    logEnableErrorReports(client);
    client->start(errorReportSettings());
    if (self)
        self->setState(AsyncValue<bool>::data(true));
}

QCoro::Task<void> AnalyticsController::disable(QPointer<AnalyticsController> self)
{
    if (!self || !self->m_state.hasValue())
        co_return;
    loggy().debug(QStringLiteral("disabling analytics"));
    self->setState(self->m_state.asLoading());
    const auto entry = self->m_entry;
    const auto client = self->m_client;
    // A failed write is logged, and the client is closed regardless.
    if (!co_await entry.write(false))
        loggy().warning(QStringLiteral("could not store the analytics consent"));
    client->close();
    logDisableErrorReports();
    if (self)
        self->setState(AsyncValue<bool>::data(false));
}

const Provider<std::shared_ptr<AnalyticsController>>
    analyticsControllerProvider(QStringLiteral("analyticsControllerProvider"), Lifetime::keepAlive, [](Ref &ref) {
        const auto store = ref.watch(sharedPreferencesProvider);
        // Throws rather than build a controller from a store that is not open.
        if (!store.hasValue())
            throw std::logic_error("the analytics consent was read before the store was opened");
        return makeNotifier<AnalyticsController>(*store.value(), ref.read(errorReportClientProvider));
    });

} // namespace wendrake
