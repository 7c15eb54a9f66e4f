#pragma once

// Brings a preferences store written by an older program up to the current schema, one step per
// version. The start-up step "preferences migration" runs it once the store is open and before
// any preference whose key a step changes is built:
//
//   const auto migrated = co_await PreferencesMigration(store).migrate();
//   if (!migrated)
//       bootLogger().error(QStringLiteral("preferences migration failed"), describe(migrated.error()));
//
// and goes on with the start either way. The store is never cleared: before the first step the
// store file is copied to preferences.v<version>.json beside it; a value of the wrong kind under
// a key that a step reads is logged with the step, removed (it reads as its default anyway) and
// the step runs again; a store that cannot be written ends the migration at that step, and the
// next start resumes there. Steps work by raw key and never log a secret.

#include "core/preferences/preferences_store.h"

#include <QCoro/QCoroTask>

#include <expected>
#include <memory>
#include <variant>
#include <vector>

namespace wendrake {

class Logger;

// The version under "preferences_version" is not a whole number of 0 or more.
struct PreferencesVersionUnreadable {
    QString found;
};
// The copy of the store file could not be written; nothing was migrated.
struct PreferencesBackupFailed {
    QString message;
};
// Step `step` (the version it leads to) could not write the store; the store holds `step` - 1.
struct PreferencesStepFailed {
    int step = 0;
    QString message;
};
using PreferencesMigrationFailure =
    std::variant<PreferencesVersionUnreadable, PreferencesBackupFailed, PreferencesStepFailed>;

QString describe(const PreferencesMigrationFailure &failure);

// What stops a step: a key it reads holds another kind of value, or the store failed.
struct PreferenceOfWrongKind {
    QString key;
    QString expected;
    QString found;
};
struct PreferencesWriteFailed {
    QString message;
};
using PreferencesStepError = std::variant<PreferenceOfWrongKind, PreferencesWriteFailed>;
using PreferencesStepResult = std::expected<void, PreferencesStepError>;

// One step: takes the store from version() - 1 to version(). Running it again changes nothing more.
class PreferencesMigrationStep {
public:
    explicit PreferencesMigrationStep(PreferencesStore store) : m_store(std::move(store)) {}
    virtual ~PreferencesMigrationStep() = default;

    virtual int version() const = 0;
    virtual QCoro::Task<PreferencesStepResult> migrate() = 0;

protected:
    // None when absent; a value of another kind is an error.
    std::expected<std::optional<QString>, PreferencesStepError> text(const QString &key) const;
    std::expected<std::optional<qint64>, PreferencesStepError> integer(const QString &key) const;
    QCoro::Task<PreferencesStepResult> write(QString key, PreferenceValue value) const;
    QCoro::Task<PreferencesStepResult> remove(QString key) const;

    PreferencesStore m_store;
};

// Service mode and IPv6 mode in their current vocabulary, the DNS domain strategies and the direct
// port under their new keys, four dropped settings removed.
class PreferencesVersion1Migration : public PreferencesMigrationStep {
public:
    using PreferencesMigrationStep::PreferencesMigrationStep;
    int version() const override { return 1; }
    QCoro::Task<PreferencesStepResult> migrate() override;

private:
    QCoro::Task<PreferencesStepResult> moveDomainStrategy(QString oldKey, QString newKey) const;
};

// The per-application mode "off" became the separate switch "per_app_proxy_enabled".
class PreferencesVersion2Migration : public PreferencesMigrationStep {
public:
    using PreferencesMigrationStep::PreferencesMigrationStep;
    int version() const override { return 2; }
    QCoro::Task<PreferencesStepResult> migrate() override;
};

// The unblocker's WARP clean IP became an endpoint source: a scan, or the IP as a custom endpoint.
class PreferencesVersion3Migration : public PreferencesMigrationStep {
public:
    using PreferencesMigrationStep::PreferencesMigrationStep;
    int version() const override { return 3; }
    QCoro::Task<PreferencesStepResult> migrate() override;
};

// The local proxy gets a generated secret when it has none.
class PreferencesVersion4Migration : public PreferencesMigrationStep {
public:
    using PreferencesMigrationStep::PreferencesMigrationStep;
    int version() const override { return 4; }
    QCoro::Task<PreferencesStepResult> migrate() override;
};

// The xray-core switch is gone.
class PreferencesVersion5Migration : public PreferencesMigrationStep {
public:
    using PreferencesMigrationStep::PreferencesMigrationStep;
    int version() const override { return 5; }
    QCoro::Task<PreferencesStepResult> migrate() override;
};

class PreferencesMigration {
public:
    static constexpr int latestVersion = 5;
    static constexpr const char *versionKey = "preferences_version";

    explicit PreferencesMigration(PreferencesStore store);

    // Runs the steps from the stored version (0 when absent) up to the latest, storing the version
    // after each step. A store of a newer program is left as it is.
    QCoro::Task<std::expected<void, PreferencesMigrationFailure>> migrate() const;

private:
    PreferencesStore m_store;
    std::vector<std::shared_ptr<PreferencesMigrationStep>> m_steps;
};

// Where the store file is copied before migrating from `version`: preferences.v<version>.json.
QString preferencesMigrationBackupPath(const QString &storePath, qint64 version);

} // namespace wendrake
