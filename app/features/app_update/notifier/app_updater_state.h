#pragma once

#include "core/model/failures.h"

#include <QString>

#include <optional>

namespace wendrake {

// What the self-update is doing.
class AppUpdaterState {
public:
    enum class Kind { idle, downloading, installing, needsPermission, failed };

    static AppUpdaterState idle() { return AppUpdaterState(Kind::idle); }
    // A fraction 0..1, or none while no total size is known.
    static AppUpdaterState downloading(std::optional<double> progress = std::nullopt);
    static AppUpdaterState installing() { return AppUpdaterState(Kind::installing); }
    static AppUpdaterState needsPermission(QString file);
    static AppUpdaterState failed(Error error);

    Kind kind() const { return m_kind; }
    const std::optional<double> &progress() const { return m_progress; }
    const QString &file() const { return m_file; }
    const std::optional<Error> &error() const { return m_error; }
    // Downloading or installing: nothing else may start, and the dialog stays.
    bool busy() const { return m_kind == Kind::downloading || m_kind == Kind::installing; }
    // "idle", "downloading", "installing", "needsPermission", "failed".
    QString name() const;
    bool operator==(const AppUpdaterState &) const = default;

private:
    explicit AppUpdaterState(Kind kind) : m_kind(kind) {}
    Kind m_kind;
    std::optional<double> m_progress;
    QString m_file;
    std::optional<Error> m_error;
};

} // namespace wendrake
