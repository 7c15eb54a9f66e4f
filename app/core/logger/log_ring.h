#pragma once

#include "core/logger/logger.h"

#include <deque>
#include <optional>
#include <vector>

namespace wendrake {

enum class LogCategory { boot, app, core };

QString logCategoryName(LogCategory c);
std::optional<LogCategory> logCategoryFromName(const QString &name);
bool belongsTo(const LogRecord &record, LogCategory category);

// The most recent records of the process, oldest first.
class LogRing {
public:
    explicit LogRing(int capacity = 1000) : m_capacity(capacity < 0 ? 0 : capacity) {}

    void add(LogRecord record);
    int length() const { return int(m_records.size()); }
    int capacity() const { return m_capacity; }
    // A negative capacity (hand-edited preferences) is ignored: the ring keeps its last valid one.
    void setCapacity(int capacity);
    void clear();
    std::int64_t revision() const { return m_revision; }

    std::vector<LogRecord> view(std::optional<LogCategory> category, Level minimum,
                                const std::optional<QString> &text = std::nullopt) const;
    const std::deque<LogRecord> &records() const { return m_records; }

private:
    void trim();

    int m_capacity;
    std::deque<LogRecord> m_records;
    std::int64_t m_revision = 0;
};

// The process-wide ring.
LogRing &logRing();

} // namespace wendrake
