#pragma once

#include "core/db/db.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace wendrake {

// The signals of a typed query stream; a template cannot declare them itself.
class ProfileStreamSignals : public QObject {
    Q_OBJECT
signals:
    // A new result is in latest().
    void emitted();
    void closed();
};

// A query stream whose rows are turned into a value. It emits the current value at once and again
// after every write to the tables it reads; a distinct stream skips a value equal to the one before.
// Destroying it ends the stream.
template <typename T> class ProfileStream final : public ProfileStreamSignals {
public:
    using Mapper = std::function<DbResult<T>(const SqlRows &)>;

    ProfileStream(std::unique_ptr<QueryStream> rows, Mapper map, bool distinct)
        : m_rows(std::move(rows)), m_map(std::move(map)), m_distinct(distinct)
    {
        connect(m_rows.get(), &QueryStream::emitted, this, [this] { received(); });
        connect(m_rows.get(), &QueryStream::closed, this, &ProfileStreamSignals::closed);
    }

    const std::optional<DbResult<T>> &latest() const { return m_latest; }
    bool isClosed() const { return m_rows->isClosed(); }

private:
    void received()
    {
        const auto &rows = m_rows->latest();
        if (!rows)
            return;
        DbResult<T> value = *rows ? m_map(**rows) : DbResult<T>(std::unexpected(rows->error()));
        if (m_distinct && m_latest && *m_latest == value)
            return;
        m_latest = std::move(value);
        emit emitted();
    }

    std::unique_ptr<QueryStream> m_rows;
    Mapper m_map;
    bool m_distinct;
    std::optional<DbResult<T>> m_latest;
};

} // namespace wendrake
