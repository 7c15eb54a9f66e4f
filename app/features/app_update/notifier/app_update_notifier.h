#pragma once

#include "core/logger/logger.h"
#include "core/provider/provider.h"
#include "features/app_update/notifier/app_update_state.h"

#include <QPointer>

#include <functional>
#include <optional>

namespace wendrake {

// The state of the release check: on demand, once a day at start-up, and the release the user
// chose to ignore.
class AppUpdateNotifier : public Notifier {
    Q_OBJECT
    WENDRAKE_APP_LOGGER(AppUpdateNotifier)
    Q_PROPERTY(QString stateName READ stateName NOTIFY stateChanged)
public:
    static constexpr qint64 startCheckSpacingMs = 86'400'000;

    explicit AppUpdateNotifier(ProviderContainer *container);

    const AppUpdateState &state() const { return m_state; }
    QString stateName() const { return m_state.name(); }

    // One check; the state it ended in.
    QCoro::Task<AppUpdateState> check();
    // The start-up check, at most once per 24 hours: the release when it is newer and not ignored.
    QCoro::Task<std::optional<RemoteVersionEntity>> checkOnStart();
    QCoro::Task<void> ignoreRelease(RemoteVersionEntity versionInfo);

private:
    static QCoro::Task<AppUpdateState> runCheck(QPointer<AppUpdateNotifier> self);
    static QCoro::Task<std::optional<RemoteVersionEntity>> runCheckOnStart(QPointer<AppUpdateNotifier> self);
    static QCoro::Task<void> runIgnore(QPointer<AppUpdateNotifier> self, RemoteVersionEntity versionInfo);
    void setState(AppUpdateState state);

    QPointer<ProviderContainer> m_container;
    AppUpdateState m_state = AppUpdateState::initial();
};

// Milliseconds since the Unix epoch; tests set their own.
extern const Provider<std::function<qint64()>> appUpdateClockProvider;
// Kept alive for the whole run.
extern const Provider<std::shared_ptr<AppUpdateNotifier>> appUpdateNotifierProvider;

// A store's own update prompt; this build has none.
struct StoreUpdatePrompt {
    bool operator==(const StoreUpdatePrompt &) const = default;
};
extern const AsyncProvider<std::optional<StoreUpdatePrompt>> updatePromptProvider;

} // namespace wendrake
