/*
 * Subscribes to the log root for its lifetime, appending every record to a shared list that `has`
 * scans for an exact logger, message and level.
 */
#pragma once

// The log records made while it lives, to ask whether one was written.

#include "core/logger/logger.h"

#include <memory>
#include <vector>

namespace wendrake::test {

class RecordedLogs {
public:
    RecordedLogs()
    {
        // `m_records` is already made by its initializer; the callback keeps its own pointer to
        // the list.
        m_id = logroot::subscribe([records = m_records](const LogRecord &r) { records->push_back(r); });
    }
    ~RecordedLogs() { logroot::unsubscribe(m_id); }
    // Not copyable, so each subscription is unsubscribed exactly once.
    RecordedLogs(const RecordedLogs &) = delete;
    RecordedLogs &operator=(const RecordedLogs &) = delete;

    bool has(const QString &logger, const QString &message, Level level) const
    {
        for (const LogRecord &r : *m_records)
            if (r.loggerName == logger && r.message == message && r.level == level)
                return true;
        return false;
    }

private:
    int m_id = 0;
    std::shared_ptr<std::vector<LogRecord>> m_records = std::make_shared<std::vector<LogRecord>>();
};

} // namespace wendrake::test
