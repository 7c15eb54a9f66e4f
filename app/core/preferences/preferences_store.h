#pragma once

#include "core/provider/provider.h"

#include <QString>
#include <QStringList>

#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <variant>

namespace wendrake {

// The five kinds a stored value has: text, boolean, integer, real number, list of texts.
using PreferenceValue = std::variant<QString, bool, qint64, double, QStringList>;

// "text", "boolean", "integer", "real number" or "list of texts".
QString preferenceKindName(const PreferenceValue &value);

// The key-value store behind every preference: a JSON file loaded once, read from memory,
// rewritten whole on every change. Integers and reals keep their kind across the file
// (868.0 stays a real). The file is replaced atomically and readable by its owner only.
// Copies are handles to the same store.
class PreferencesStore {
public:
    static constexpr const char *fileName = "preferences.json";

    // A store backed by no file: it reads as empty and every write fails.
    PreferencesStore() : PreferencesStore(QString()) {}

    // A missing file opens an empty store; an unreadable or damaged one is an error whose text
    // never quotes the file's content.
    static std::expected<PreferencesStore, QString> open(const QString &path);

    const QString &path() const { return d->path; }
    std::optional<PreferenceValue> get(const QString &key) const;
    bool contains(const QString &key) const { return d->values.contains(key); }
    QStringList keys() const;

    // Each change reaches the file before it is kept in memory: a failed write changes nothing.
    QCoro::Task<std::expected<void, QString>> set(const QString &key, PreferenceValue value) const;
    QCoro::Task<std::expected<void, QString>> remove(const QString &key) const;
    QCoro::Task<std::expected<void, QString>> clear() const;

    bool operator==(const PreferencesStore &other) const { return d == other.d; }

private:
    struct State {
        QString path;
        std::map<QString, PreferenceValue> values;
    };
    explicit PreferencesStore(QString path) : d(std::make_shared<State>(State{std::move(path), {}})) {}
    std::expected<void, QString> replace(std::map<QString, PreferenceValue> values) const;

    std::shared_ptr<State> d;
};

// The opened store, in the application-support directory. Kept alive; the start-up step
// "preferences" awaits it. A damaged store file is logged, kept aside under a backup name and a
// fresh store is opened.
extern const AsyncProvider<PreferencesStore> sharedPreferencesProvider;

// Where a damaged store file is kept.
QString preferencesBackupPath(const QString &storePath);

} // namespace wendrake
