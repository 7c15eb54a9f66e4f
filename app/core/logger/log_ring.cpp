/*
 * Maps log categories to names and sorts records into them by logger-name prefix. It also keeps a
 * bounded deque of records that drops the oldest once it is over capacity. Every change to the
 * ring raises a revision counter, so a reader can tell that the contents changed. view copies out
 * the records that pass a level, category and text filter, and logRing gives one shared ring of
 * 1000.
 */
#include "core/logger/log_ring.h"

namespace wendrake {

QString logCategoryName(LogCategory c)
{
    switch (c) {
    case LogCategory::boot:
        return QStringLiteral("boot");
    case LogCategory::app:
        return QStringLiteral("app");
    case LogCategory::core:
        return QStringLiteral("core");
    }
    // Reached only for a value outside the three enumerators, such as one cast from a number; it
    // gives an empty name.
    return {};
}

std::optional<LogCategory> logCategoryFromName(const QString &name)
{
    for (auto c : {LogCategory::boot, LogCategory::app, LogCategory::core})
        if (logCategoryName(c) == name)
            return c;
    return std::nullopt;
}

bool belongsTo(const LogRecord &record, LogCategory category)
{
    const bool boot = record.loggerName.startsWith(QLatin1String("boot."));
    const bool core = record.loggerName.startsWith(QLatin1String("core."));
    switch (category) {
    case LogCategory::boot:
        return boot;
    case LogCategory::core:
        return core;
    case LogCategory::app:
        // App is everything else: a name such as "infra.Foo" or "app.uncaught" counts as app.
        return !boot && !core;
    }
    return false;
}

void LogRing::add(LogRecord record)
{
    m_records.push_back(std::move(record));
    // Trimming after the push means a ring of capacity 0 keeps nothing at all.
    trim();
    ++m_revision;
}

void LogRing::setCapacity(int capacity)
{
    if (capacity >= 0)
        m_capacity = capacity;
    // Runs even when a negative capacity was ignored, so the revision still changes.
    trim();
    ++m_revision;
}

void LogRing::clear()
{
    m_records.clear();
    ++m_revision;
}

void LogRing::trim()
{
    // Pops from the front, so the oldest go first: lowering capacity from 1000 to 10 with 1000
    // records drops the 990 oldest.
    while (int(m_records.size()) > m_capacity)
        m_records.pop_front();
}

std::vector<LogRecord> LogRing::view(std::optional<LogCategory> category, Level minimum,
                                     const std::optional<QString> &text) const
{
    std::vector<LogRecord> out;
    for (const auto &r : m_records) {
        if (int(r.level) < int(minimum))
            continue;
        if (category && !belongsTo(r, *category))
            continue;
        // An empty text counts as no filter; matching is case-sensitive.
        if (text && !text->isEmpty() && !r.message.contains(*text, Qt::CaseSensitive))
            continue;
        out.push_back(r);
    }
    return out;
}

LogRing &logRing()
{
    static LogRing ring(1000);
    return ring;
}

} // namespace wendrake
