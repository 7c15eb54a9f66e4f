#pragma once

#include <QDateTime>
#include <QDir>
#include <QString>

#include <functional>
#include <optional>

namespace wendrake {

// Crash text files in "app_crashes": one per uncaught error, at most 20 per run, 10 kept.
class AppCrashStore {
public:
    using Clock = std::function<QDateTime()>;

    // Creates "app_crashes" inside `directory`; on failure the store stays off.
    void open(const QDir &directory);
    bool isOpen() const { return m_directory.has_value(); }
    std::optional<QString> directory() const { return m_directory; }

    // Writes one file synchronously and flushes it; never throws, drops the text on any error.
    void record(const QString &text);

    // UTC; tests pin it.
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // "2026-12-15T05-13-22-123-logic.txt"
    static QString fileNameFor(const QDateTime &utc);

    static constexpr int maxPerRun = 20;
    static constexpr int kept = 10;

private:
    std::optional<QString> m_directory;
    int m_recorded = 0;
    std::optional<QString> m_lastText;
    std::optional<QDateTime> m_lastTime;
    Clock m_clock;
};

// The store of the process, opened by the start-up sequence.
AppCrashStore &appCrashStore();
void openAppCrashStore(const QDir &directory);
void recordAppCrash(const QString &text);

// The headline, an empty line, "time: <UTC ISO>", an empty line, the trace or "(no stack trace)".
QString crashText(const QString &headline, const std::optional<QString> &stackTrace,
                  const QDateTime &nowUtc = QDateTime::currentDateTimeUtc());

} // namespace wendrake
