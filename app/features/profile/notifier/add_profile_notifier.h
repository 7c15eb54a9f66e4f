#pragma once

#include "core/http_client/app_http_client.h"
#include "core/logger/logger.h"
#include "core/provider/provider.h"
#include "features/profile/data/profile_repository.h"
#include "features/profile/model/profile_failure.h"
#include "features/profile/model/user_override.h"

#include <QByteArray>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <variant>

namespace wendrake {

class Translations;

// An action's state: data none at rest, loading while it runs, data unit after success, the
// failure after a failure.
using ProfileActionState = AsyncValue<std::optional<std::monostate>, ProfileFailure>;

// The repository of the container, awaited; a failed start-up of the store is unexpected.
QCoro::Task<ProfileResult<ProfileRepositoryHandle>> profileRepositoryOf(QPointer<ProviderContainer> container);
// The chosen locale's catalogue, English when none is loaded.
QCoro::Task<std::shared_ptr<const Translations>> profileTextsOf(QPointer<ProviderContainer> container);

// A download attempt being repeated: the failure of the previous attempt, the attempt about to
// start and how many there are.
struct AddProfileRetryReport {
    ProfileFailure failure;
    int next = 0;
    int of = 0;
    bool operator==(const AddProfileRetryReport &) const = default;
};

class AddProfileRetry : public Notifier {
    Q_OBJECT
    Q_PROPERTY(bool retrying READ retrying NOTIFY stateChanged)
    Q_PROPERTY(int next READ next NOTIFY stateChanged)
    Q_PROPERTY(int of READ of NOTIFY stateChanged)
public:
    const std::optional<AddProfileRetryReport> &state() const { return m_state; }
    void set(std::optional<AddProfileRetryReport> report);
    bool retrying() const { return m_state.has_value(); }
    int next() const { return m_state ? m_state->next : 0; }
    int of() const { return m_state ? m_state->of : 0; }

private:
    std::optional<AddProfileRetryReport> m_state;
};

// Adding a profile from pasted text, the manual form or a ZIP archive. A second call while one
// runs is ignored; the outcome shows the success toast or the failure dialog.
class AddProfileNotifier : public Notifier {
    Q_OBJECT
    WENDRAKE_APP_LOGGER(AddProfileNotifier)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
public:
    explicit AddProfileNotifier(ProviderContainer &container);

    const ProfileActionState &state() const { return m_state; }
    bool loading() const { return m_state.isLoading(); }

    // A link (subscription) or a configuration text, plain or Base64.
    QCoro::Task<void> addClipboard(QString text);
    QCoro::Task<void> addManual(QString url, std::optional<UserOverride> userOverride);
    // `name` is the name the profile gets.
    QCoro::Task<void> addArchive(QByteArray bytes, QString name);

    // Cancels a running download.
    void dispose();

private:
    void setState(ProfileActionState next);
    // Logs the outcome and makes it the state.
    void finish(const ProfileResult<> &result, const QString &success, const QString &failure);
    QCoro::Task<void> react(ProfileActionState next);
    void onRetry(const ProfileFailure &failure, int next, int of);
    QCoro::Task<ProfileResult<>> addRemote(QString url, std::optional<UserOverride> userOverride,
                                           std::shared_ptr<CancelToken> token);
    QCoro::Task<ProfileResult<>> addLocal(QString content, std::optional<UserOverride> userOverride);

    QPointer<ProviderContainer> m_container;
    ProfileActionState m_state = ProfileActionState::data(std::nullopt);
    std::shared_ptr<CancelToken> m_cancelToken;
};

enum class AddProfilePages { options, manual };

class AddProfilePageNotifier : public Notifier {
    Q_OBJECT
    Q_PROPERTY(bool manual READ manual NOTIFY stateChanged)
public:
    AddProfilePages state() const { return m_state; }
    bool manual() const { return m_state == AddProfilePages::manual; }
    Q_INVOKABLE void goOptions() { set(AddProfilePages::options); }
    Q_INVOKABLE void goManual() { set(AddProfilePages::manual); }

private:
    void set(AddProfilePages page);
    AddProfilePages m_state = AddProfilePages::options;
};

// Kept 60 s after its last listener left.
extern const Provider<std::shared_ptr<AddProfileNotifier>> addProfileNotifierProvider;
extern const Provider<std::shared_ptr<AddProfileRetry>> addProfileRetryProvider;
extern const Provider<std::shared_ptr<AddProfilePageNotifier>> addProfilePageNotifierProvider;
// Whether the add sheet shows the free-profiles grid.
extern const Provider<bool> freeSwitchNotifierProvider;

} // namespace wendrake
