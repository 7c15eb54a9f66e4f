/*
 * Moves rows of the profile-entry and app-proxy-entry tables between typed structs and SQLite.
 * Reading decodes each result row by column name, with an optional prefix for qualified names, and
 * stops recording at the first column that has the wrong type or is missing. Writing turns the
 * present fields of a partial row ("companion") into an ordered list of column writes. That list
 * is validated for required columns and minimum lengths and then rendered as INSERT or UPDATE text
 * with quoted identifiers and "?" placeholders. The TableDescriptor methods chain these steps, and
 * the file also gives rows and partial rows text forms for logs and hash values.
 */
#include "core/db/tables.h"
#include "features/profile/model/profile_entity.h"

#include "core/db/sqlite_connection.h"

#include <QHashFunctions>

#include <map>
#include <tuple>

namespace wendrake {

namespace {

// ---- reading ----

// Decodes the columns of one result row; the first failure is kept and later reads give defaults.
class RowReader {
public:
    // The reader stores references, not copies, so the row, table name and prefix must all outlive
    // it.
    RowReader(const SqlRow &row, const QString &table, const QString &prefix)
        : m_row(row), m_table(table), m_prefix(prefix)
    {
    }

    // Holds only the first failure; columns read after it still return defaults without replacing
    // it.
    const std::optional<DbError> &error() const { return m_error; }

    // NULL gives nullopt with no error; a value of any other storage class records an error that
    // includes describe()'s rendering of the value.
    std::optional<QString> optText(const char *column)
    {
        const SqlValue &v = value(column);
        if (isNull(v))
            return std::nullopt;
        if (const auto *s = std::get_if<QString>(&v))
            return *s;
        fail(column, QStringLiteral("not a text [%1]").arg(describe(v)));
        return std::nullopt;
    }
    // A NULL here records "null in a NOT NULL column", unless an earlier error is already held,
    // and yields an empty string.
    QString text(const char *column) { return required(column, optText(column)).value_or(QString()); }

    // No conversion is done: a REAL, or a number stored as TEXT, fails here.
    std::optional<std::int64_t> optInteger(const char *column)
    {
        const SqlValue &v = value(column);
        if (isNull(v))
            return std::nullopt;
        if (const auto *n = std::get_if<std::int64_t>(&v))
            return *n;
        fail(column, QStringLiteral("not an integer [%1]").arg(describe(v)));
        return std::nullopt;
    }
    std::int64_t integer(const char *column) { return required(column, optInteger(column)).value_or(0); }
    // Any nonzero integer reads as true, so 2 is true and 0 is false.
    bool flag(const char *column) { return integer(column) != 0; }

    // The column is read as text first and then parsed by decodeDateTime; a parse failure records
    // that function's message.
    std::optional<IsoDateTime> optDate(const char *column)
    {
        const auto t = optText(column);
        if (!t)
            return std::nullopt;
        auto decoded = decodeDateTime(*t);
        if (!decoded) {
            fail(column, decoded.error());
            return std::nullopt;
        }
        return *decoded;
    }
    IsoDateTime date(const char *column) { return required(column, optDate(column)).value_or(IsoDateTime{}); }

    // Once any column has failed, fromName is not called and the type's default is returned. A
    // name that fromName does not recognize records "no value named [x]".
    template <typename E> E enumeration(const char *column, std::optional<E> (*fromName)(const QString &))
    {
        const QString name = text(column);
        if (m_error)
            return E{};
        const auto e = fromName(name);
        if (!e)
            fail(column, QStringLiteral("no value named [%1]").arg(name));
        return e.value_or(E{});
    }

private:
    const SqlValue &value(const char *column)
    {
        // With the prefix "p", the column "name" is looked up as "p.name"; with no prefix, the
        // bare name is used.
        const QString name = m_prefix.isEmpty() ? QString::fromLatin1(column) : m_prefix + u'.' + QLatin1String(column);
        // A missing column records its own error; the row then reads it as NULL, and that does not
        // overwrite this error.
        if (!m_row.has(name))
            fail(column, QStringLiteral("missing from the result"));
        return m_row.value(name);
    }
    template <typename T> std::optional<T> required(const char *column, std::optional<T> v)
    {
        // Only a value that is absent without an earlier error counts as a NULL in a required
        // column.
        if (!v && !m_error)
            fail(column, QStringLiteral("null in a NOT NULL column"));
        return v;
    }
    void fail(const char *column, const QString &message)
    {
        // The error names the column as table.column; for example, table "t" and column "name"
        // give "t.name".
        if (!m_error)
            m_error = DbError(RowDecodeError{m_table + u'.' + QLatin1String(column), message});
    }

    const SqlRow &m_row;
    const QString &m_table;
    const QString &m_prefix;
    std::optional<DbError> m_error;
};

// ---- writing ----

struct ColumnWrite {
    QString column;
    SqlValue value;
    // When set, this expression's SQL replaces the "?" and its own values are bound instead of
    // value. The pointer does not own the expression, which lives in the companion; the companion
    // must therefore outlive the list of writes.
    const SqlExpression *expression = nullptr;
};

SqlValue toSql(const QString &v)
{
    return v;
}
SqlValue toSql(bool v)
{
    // Booleans are stored as the integers 0 and 1.
    return std::int64_t(v ? 1 : 0);
}
SqlValue toSql(std::int64_t v)
{
    return v;
}
SqlValue toSql(std::chrono::microseconds v)
{
    // Durations are stored in whatever form DurationTypeConverter gives; map() reads them back
    // through its fromSql.
    return DurationTypeConverter::toSql(v);
}
SqlValue toSql(ProfileType v)
{
    // Enumerations are stored by name, as text; map() reads them back through the matching
    // fromName functions.
    return profileTypeName(v);
}
SqlValue toSql(AppProxyMode v)
{
    return appProxyModeName(v);
}

// Collects the present fields of a partial row as column values.
class ColumnWriter {
public:
    const std::optional<DbError> &error() const { return m_error; }
    // Moves the list out, so it is meant to be called once, after all fields have been added.
    std::vector<ColumnWrite> take() { return std::move(m_writes); }

    // An absent field adds no column at all. An INSERT then uses the column's default, and an
    // UPDATE leaves the column unchanged.
    template <typename T> void add(const char *column, const Value<T> &v)
    {
        if (v.present())
            put(column, v.value());
    }
    void addExpression(const char *column, const SqlExpression &e)
    {
        m_writes.push_back({QString::fromLatin1(column), {}, &e});
    }

private:
    // A present nullopt is written as an explicit NULL.
    template <typename T> void put(const char *column, const std::optional<T> &v)
    {
        if (v)
            put(column, *v);
        else
            m_writes.push_back({QString::fromLatin1(column), std::monostate{}});
    }
    // A date that cannot be encoded drops the column and keeps the first such failure as an
    // InvalidDataException.
    void put(const char *column, const IsoDateTime &v)
    {
        auto text = encodeDateTime(v);
        if (!text) {
            if (!m_error)
                m_error = DbError(InvalidDataException{QString::fromLatin1(column), text.error()});
            return;
        }
        m_writes.push_back({QString::fromLatin1(column), *text});
    }
    template <typename T> void put(const char *column, const T &v)
    {
        // Overload resolution on toSql chooses how each field type is stored.
        m_writes.push_back({QString::fromLatin1(column), toSql(v)});
    }

    std::vector<ColumnWrite> m_writes;
    std::optional<DbError> m_error;
};

// The order of these calls fixes the column order, both in the generated SQL and in the bound
// values.
DbResult<std::vector<ColumnWrite>> writesOf(const ProfileEntriesCompanion &c)
{
    ColumnWriter w;
    w.add("id", c.id);
    w.add("type", c.type);
    w.add("active", c.active);
    w.add("name", c.name);
    w.add("url", c.url);
    w.add("last_update", c.lastUpdate);
    w.add("update_interval", c.updateInterval);
    w.add("upload", c.upload);
    w.add("download", c.download);
    w.add("total", c.total);
    w.add("expire", c.expire);
    w.add("web_page_url", c.webPageUrl);
    w.add("support_url", c.supportUrl);
    w.add("populated_headers", c.populatedHeaders);
    w.add("user_override", c.userOverride);
    w.add("pinned", c.pinned);
    // The first date that failed to encode stops the write before any SQL is built.
    if (w.error())
        return std::unexpected(*w.error());
    return w.take();
}

DbResult<std::vector<ColumnWrite>> writesOf(const AppProxyEntriesCompanion &c)
{
    ColumnWriter w;
    w.add("mode", c.mode);
    w.add("pkg_name", c.pkgName);
    // A flags expression takes precedence over a flags value set in the same companion.
    if (c.flagsExpression)
        w.addExpression("flags", *c.flagsExpression);
    else
        w.add("flags", c.flags);
    return w.take();
}

bool has(const std::vector<ColumnWrite> &writes, const QString &column)
{
    for (const ColumnWrite &w : writes)
        if (w.column == column)
            return true;
    return false;
}

// Placeholders for the values and the expressions' own SQL, in column order.
QString placeholder(const ColumnWrite &w, SqlParams &params)
{
    // The expression's values are appended at this point, so they follow the order in which its
    // SQL appears in the statement.
    if (w.expression) {
        params.insert(params.end(), w.expression->params.begin(), w.expression->params.end());
        return w.expression->sql;
    }
    params.push_back(w.value);
    return QStringLiteral("?");
}

QString insertSql(const TableDef &table, const std::vector<ColumnWrite> &writes, InsertMode mode)
{
    // insertOnConflictUpdate starts as a plain INSERT; its upsert clause is added below.
    QString sql = mode == InsertMode::insertOrIgnore    ? QStringLiteral("INSERT OR IGNORE INTO ")
                  : mode == InsertMode::insertOrReplace ? QStringLiteral("INSERT OR REPLACE INTO ")
                                                        : QStringLiteral("INSERT INTO ");
    sql += quoteIdentifier(table.name);
    // With no columns present, every column takes its default value.
    if (writes.empty()) {
        sql += QStringLiteral(" DEFAULT VALUES");
    } else {
        QStringList columns;
        QStringList values;
        for (const ColumnWrite &w : writes) {
            columns << quoteIdentifier(w.column);
            values << (w.expression ? w.expression->sql : QStringLiteral("?"));
        }
        sql += QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
               values.join(QStringLiteral(", ")) + u')';
    }
    // The conflict target is the table's primary key. Every written column outside the key takes
    // the incoming value; for example, with key id and writes id and name, the clause is ON
    // CONFLICT ("id") DO UPDATE SET "name" = "excluded"."name". If only key columns are written,
    // the clause is DO NOTHING.
    if (mode == InsertMode::insertOnConflictUpdate) {
        QStringList key;
        for (const QString &k : table.primaryKey)
            key << quoteIdentifier(k);
        QStringList sets;
        for (const ColumnWrite &w : writes)
            if (!table.primaryKey.contains(w.column))
                sets << quoteIdentifier(w.column) + QStringLiteral(" = \"excluded\".") + quoteIdentifier(w.column);
        sql += QStringLiteral(" ON CONFLICT (") + key.join(QStringLiteral(", ")) + QStringLiteral(") DO ") +
               (sets.isEmpty() ? QStringLiteral("NOTHING")
                               : QStringLiteral("UPDATE SET ") + sets.join(QStringLiteral(", ")));
    }
    return sql;
}

// The statement text depends only on which columns are present: remember it per table, mode and set.
const QString &cachedInsertSql(const TableDef &table, const std::vector<ColumnWrite> &writes, InsertMode mode)
{
    // One cache per thread, keyed by table, insert mode and a bitmask of the present columns,
    // where bit i stands for table.columns[i]. For example, if a table's columns were a, b and c
    // and the writes named a and c, the mask would be 0b101, or 5.
    thread_local std::map<std::tuple<const TableDef *, int, std::uint64_t>, QString> cache;
    std::uint64_t present = 0;
    for (const ColumnWrite &w : writes)
        for (std::size_t i = 0; i < table.columns.size() && i < 64; ++i)
            if (table.columns[i].name == w.column)
                present |= std::uint64_t(1) << i;
    // operator[] inserts an empty string for a new key, which is the sign the text has not been
    // built yet. Nodes of a std::map do not move, so the returned reference stays valid.
    auto &sql = cache[{&table, int(mode), present}];
    if (sql.isEmpty())
        sql = insertSql(table, writes, mode);
    return sql;
}

DbResult<std::int64_t> insertRow(SqliteConnection &db, const TableDef &table, const std::vector<ColumnWrite> &writes,
                                 InsertMode mode)
{
    bool plain = true;
    SqlParams params;
    params.reserve(writes.size());
    for (const ColumnWrite &w : writes) {
        plain = plain && !w.expression;
        // The returned text is not needed here; the call fills params in the same order as the
        // placeholders of insertSql.
        placeholder(w, params);
    }
    // Expressions carry their own text, so only rows of plain values share a statement.
    auto done = db.execute(plain ? cachedInsertSql(table, writes, mode) : insertSql(table, writes, mode), params);
    if (!done)
        return std::unexpected(done.error());
    return db.lastInsertRowId();
}

DbResult<std::int64_t> updateRows(SqliteConnection &db, const TableDef &table, const std::vector<ColumnWrite> &writes,
                                  const QString &where, const SqlParams &whereParams)
{
    // With nothing to set, no SQL runs and zero rows are reported changed.
    if (writes.empty())
        return 0;
    SqlParams params;
    QStringList sets;
    for (const ColumnWrite &w : writes)
        sets << quoteIdentifier(w.column) + QStringLiteral(" = ") + placeholder(w, params);
    QString sql = QStringLiteral("UPDATE ") + quoteIdentifier(table.name) + QStringLiteral(" SET ") +
                  sets.join(QStringLiteral(", "));
    // An empty where clause updates every row of the table.
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    // The WHERE values go after the SET values, because their placeholders come later in the text.
    params.insert(params.end(), whereParams.begin(), whereParams.end());
    return db.execute(sql, params);
}

// ---- checks ----

QStringList requiredOnInsert(const ProfileEntriesCompanion *)
{
    // The parameter only selects the overload; its value is never read.
    return {QStringLiteral("id"), QStringLiteral("type"), QStringLiteral("active"), QStringLiteral("name"),
            QStringLiteral("last_update")};
}
QStringList requiredOnInsert(const AppProxyEntriesCompanion *)
{
    return {QStringLiteral("mode"), QStringLiteral("pkg_name")};
}

template <typename Companion>
DbResult<void> check(const TableDef &table, const Companion &row, const std::vector<ColumnWrite> &writes,
                     bool inserting)
{
    // On insert, the first required column that is not written fails with InvalidDataException.
    if (inserting)
        for (const QString &column : requiredOnInsert(&row))
            if (!has(writes, column))
                return std::unexpected(DbError(
                    InvalidDataException{column, QStringLiteral("This value was required, but it was missing.")}));
    for (const ColumnWrite &w : writes) {
        const ColumnDef *def = table.column(w.column);
        // Only text values are checked. Expression writes, and NULLs, hold no QString and pass.
        const auto *text = std::get_if<QString>(&w.value);
        // Length is QString::size(), counted in UTF-16 units. For example, with minLength 1, the
        // name "" gives "Must at least be 1 characters long."
        if (def && def->minLength && text && text->size() < *def->minLength)
            return std::unexpected(DbError(InvalidDataException{
                w.column, QStringLiteral("Must at least be %1 characters long.").arg(*def->minLength)}));
    }
    return {};
}

// ---- text forms ----

QString show(const QString &v)
{
    return v;
}
QString show(bool v)
{
    return v ? QStringLiteral("true") : QStringLiteral("false");
}
QString show(std::int64_t v)
{
    return QString::number(v);
}
QString show(std::chrono::microseconds v)
{
    const auto us = v.count();
    // Whole seconds are shown as seconds and anything else in microseconds: 5000000 gives "5s",
    // and 1500000 gives "1500000us".
    return us % 1'000'000 == 0 ? QStringLiteral("%1s").arg(us / 1'000'000) : QStringLiteral("%1us").arg(us);
}
QString show(const IsoDateTime &v)
{
    // A date that cannot be encoded falls back to its raw tick count, followed by "us".
    return encodeDateTime(v).value_or(QStringLiteral("%1us").arg(v.instant.time_since_epoch().count()));
}
QString show(ProfileType v)
{
    return QStringLiteral("ProfileType.") + profileTypeName(v);
}
QString show(AppProxyMode v)
{
    return QStringLiteral("AppProxyMode.") + appProxyModeName(v);
}
template <typename T> QString show(const std::optional<T> &v)
{
    return v ? show(*v) : QStringLiteral("null");
}
template <typename T> QString show(const Value<T> &v)
{
    // A partial row distinguishes "Value(null)", a field set to NULL, from "Value.absent()", a
    // field not written at all.
    return v.present() ? QStringLiteral("Value(") + show(v.value()) + u')' : QStringLiteral("Value.absent()");
}

class TextForm {
public:
    // Builds text such as "AppProxyEntry(mode: AppProxyMode.x, pkgName: y, flags: 0)".
    explicit TextForm(const char *type) : m_text(QString::fromLatin1(type) + u'(') {}
    template <typename T> TextForm &field(const char *name, const T &v)
    {
        // Every field after the first is preceded by ", ".
        if (!m_first)
            m_text += QStringLiteral(", ");
        m_first = false;
        m_text += QLatin1String(name) + QStringLiteral(": ") + show(v);
        return *this;
    }
    QString done() const { return m_text + u')'; }

private:
    QString m_text;
    bool m_first = true;
};

// Rows and partial rows of profile_entries name their fields alike.
// Subscription links carry the subscriber's token in their path and query: text forms,
// which reach log lines, keep only the scheme and host.
std::optional<QString> redacted(const std::optional<QString> &url)
{
    // A missing link stays missing, so its text form still reads "null".
    return url ? std::optional<QString>(urlForLogs(*url)) : std::nullopt;
}
Value<std::optional<QString>> redacted(const Value<std::optional<QString>> &url)
{
    // An absent field stays absent, so the text form shows "Value.absent()" rather than a redacted
    // value.
    return url.present() ? Value<std::optional<QString>>(redacted(url.value())) : url;
}

template <typename Row> TextForm &profileFields(TextForm &form, const Row &r)
{
    // The show overloads handle both plain fields and Value fields, so the same chain serves
    // entries and companions.
    return form.field("id", r.id)
        .field("type", r.type)
        .field("active", r.active)
        .field("name", r.name)
        .field("url", redacted(r.url))
        .field("lastUpdate", r.lastUpdate)
        .field("updateInterval", r.updateInterval)
        .field("upload", r.upload)
        .field("download", r.download)
        .field("total", r.total)
        .field("expire", r.expire)
        .field("webPageUrl", redacted(r.webPageUrl))
        .field("supportUrl", redacted(r.supportUrl))
        .field("populatedHeaders", r.populatedHeaders)
        .field("userOverride", r.userOverride)
        .field("pinned", r.pinned);
}

template <typename T> size_t hashOf(const std::optional<T> &v, size_t seed)
{
    // Each value is folded into the running seed. An absent value XORs a fixed constant into the
    // seed instead of leaving it unchanged.
    return v ? qHashMulti(seed, *v) : seed ^ 0x5bd1e995u;
}
size_t hashOf(const std::optional<std::chrono::microseconds> &v, size_t seed)
{
    return v ? qHashMulti(seed, v->count()) : seed ^ 0x5bd1e995u;
}
size_t hashOf(const std::optional<IsoDateTime> &v, size_t seed)
{
    // Both the instant and isUtc are hashed.
    return v ? qHashMulti(seed, v->instant.time_since_epoch().count(), v->isUtc) : seed ^ 0x5bd1e995u;
}

} // namespace

// ---- rows and partial rows ----

ProfileEntriesCompanion ProfileEntry::toCompanion() const
{
    // Each field becomes a present Value, so writing the companion sets every column. The trailing
    // {} leaves the last member, which the text form shows as rowid, at its default.
    return ProfileEntriesCompanion{id,           type,     active, name,   url,        lastUpdate, updateInterval,
                                   upload,       download, total,  expire, webPageUrl, supportUrl, populatedHeaders,
                                   userOverride, pinned,   {}};
}

QString ProfileEntry::toString() const
{
    TextForm form("ProfileEntry");
    return profileFields(form, *this).done();
}

size_t qHash(const ProfileEntry &e, size_t seed)
{
    // The required fields are hashed together first; the optional ones follow in a fixed order
    // that the result depends on.
    seed = qHashMulti(seed, e.id, int(e.type), e.active, e.name, e.lastUpdate.instant.time_since_epoch().count(),
                      e.lastUpdate.isUtc, e.pinned);
    seed = hashOf(e.url, seed);
    seed = hashOf(e.updateInterval, seed);
    seed = hashOf(e.upload, seed);
    seed = hashOf(e.download, seed);
    seed = hashOf(e.total, seed);
    seed = hashOf(e.expire, seed);
    seed = hashOf(e.webPageUrl, seed);
    seed = hashOf(e.supportUrl, seed);
    seed = hashOf(e.populatedHeaders, seed);
    return hashOf(e.userOverride, seed);
}

ProfileEntriesCompanion ProfileEntriesCompanion::insert(QString id, ProfileType type, bool active, QString name,
                                                        IsoDateTime lastUpdate, Optional o)
{
    // The five arguments are the columns that check() requires on insert; fields taken from o are
    // set exactly as they arrive.
    ProfileEntriesCompanion c;
    c.id = std::move(id);
    c.type = type;
    c.active = active;
    c.name = std::move(name);
    c.lastUpdate = lastUpdate;
    c.url = std::move(o.url);
    c.updateInterval = o.updateInterval;
    c.upload = o.upload;
    c.download = o.download;
    c.total = o.total;
    c.expire = o.expire;
    c.webPageUrl = std::move(o.webPageUrl);
    c.supportUrl = std::move(o.supportUrl);
    c.populatedHeaders = std::move(o.populatedHeaders);
    c.userOverride = std::move(o.userOverride);
    c.pinned = o.pinned;
    return c;
}

ProfileEntriesCompanion ProfileEntriesCompanion::copyWith(std::optional<bool> newActive,
                                                          std::optional<QString> newName) const
{
    // Starts from a copy, so only the two given fields change; nullopt leaves a field as it was.
    ProfileEntriesCompanion c = *this;
    if (newActive)
        c.active = *newActive;
    if (newName)
        c.name = std::move(*newName);
    return c;
}

QString ProfileEntriesCompanion::toString() const
{
    TextForm form("ProfileEntriesCompanion");
    return profileFields(form, *this).field("rowid", rowid).done();
}

AppProxyEntriesCompanion AppProxyEntry::toCompanion() const
{
    // Has no expression, so writing the result stores the flags value as it is.
    return AppProxyEntriesCompanion{mode, pkgName, flags, {}, std::nullopt};
}

QString AppProxyEntry::toString() const
{
    return TextForm("AppProxyEntry").field("mode", mode).field("pkgName", pkgName).field("flags", flags).done();
}

size_t qHash(const AppProxyEntry &e, size_t seed)
{
    return qHashMulti(seed, int(e.mode), e.pkgName, e.flags);
}

AppProxyEntriesCompanion AppProxyEntriesCompanion::insert(AppProxyMode mode, QString pkgName,
                                                          std::optional<std::int64_t> flags)
{
    AppProxyEntriesCompanion c;
    c.mode = mode;
    c.pkgName = std::move(pkgName);
    // With flags nullopt, the column is left out and the insert uses its default.
    if (flags)
        c.flags = *flags;
    return c;
}

AppProxyEntriesCompanion AppProxyEntriesCompanion::custom(SqlExpression flags)
{
    // Only the flags expression is set; because mode and pkg_name stay absent, an insert built
    // from this fails check().
    AppProxyEntriesCompanion c;
    c.flagsExpression = std::move(flags);
    return c;
}

QString AppProxyEntriesCompanion::toString() const
{
    TextForm form("AppProxyEntriesCompanion");
    form.field("mode", mode).field("pkgName", pkgName);
    if (flagsExpression)
        form.field("flags", flagsExpression->sql);
    else
        form.field("flags", flags);
    return form.field("rowid", rowid).done();
}

// ---- descriptors ----

template <> const TableDef &ProfileEntriesTable::definition() const
{
    // Each table's definition comes from the current schema version.
    return schema::version(schema::currentVersion).table(schema::profileEntries);
}

template <> const TableDef &AppProxyEntriesTable::definition() const
{
    return schema::version(schema::currentVersion).table(schema::appProxyEntries);
}

template <> DbResult<ProfileEntry> ProfileEntriesTable::map(const SqlRow &row, const QString &prefix) const
{
    // Every column is read even after an error, and the first error is what gets returned.
    RowReader r(row, name(), prefix);
    ProfileEntry e;
    e.id = r.text("id");
    e.type = r.enumeration("type", &profileTypeFromName);
    e.active = r.flag("active");
    e.name = r.text("name");
    e.url = r.optText("url");
    e.lastUpdate = r.date("last_update");
    // A NULL leaves updateInterval unset; an integer is turned into a duration by
    // DurationTypeConverter.
    if (const auto seconds = r.optInteger("update_interval"))
        e.updateInterval = DurationTypeConverter::fromSql(*seconds);
    e.upload = r.optInteger("upload");
    e.download = r.optInteger("download");
    e.total = r.optInteger("total");
    e.expire = r.optDate("expire");
    e.webPageUrl = r.optText("web_page_url");
    e.supportUrl = r.optText("support_url");
    e.populatedHeaders = r.optText("populated_headers");
    e.userOverride = r.optText("user_override");
    e.pinned = r.flag("pinned");
    if (r.error())
        return std::unexpected(*r.error());
    return e;
}

template <> DbResult<AppProxyEntry> AppProxyEntriesTable::map(const SqlRow &row, const QString &prefix) const
{
    RowReader r(row, name(), prefix);
    AppProxyEntry e;
    e.mode = r.enumeration("mode", &appProxyModeFromName);
    e.pkgName = r.text("pkg_name");
    e.flags = r.integer("flags");
    if (r.error())
        return std::unexpected(*r.error());
    return e;
}

template <typename Entry, typename Companion>
DbResult<void> TableDescriptor<Entry, Companion>::validate(const Companion &row, bool inserting) const
{
    // Runs the same conversion and checks that insert and update run, without touching the
    // database.
    auto writes = writesOf(row);
    if (!writes)
        return std::unexpected(writes.error());
    return check(definition(), row, *writes, inserting);
}

template <typename Entry, typename Companion>
DbResult<std::int64_t> TableDescriptor<Entry, Companion>::insert(SqliteConnection &db, const Companion &row,
                                                                 InsertMode mode) const
{
    auto writes = writesOf(row);
    if (!writes)
        return std::unexpected(writes.error());
    if (auto checked = check(definition(), row, *writes, true); !checked)
        return std::unexpected(checked.error());
    // Values are converted, then checked as an insert, and only then written.
    return insertRow(db, definition(), *writes, mode);
}

template <typename Entry, typename Companion>
DbResult<std::int64_t> TableDescriptor<Entry, Companion>::update(SqliteConnection &db, const Companion &row,
                                                                 const QString &where,
                                                                 const SqlParams &whereParams) const
{
    auto writes = writesOf(row);
    if (!writes)
        return std::unexpected(writes.error());
    // Required columns are not enforced on update, since a partial update may leave them out.
    if (auto checked = check(definition(), row, *writes, false); !checked)
        return std::unexpected(checked.error());
    return updateRows(db, definition(), *writes, where, whereParams);
}

template <typename Entry, typename Companion>
DbResult<std::vector<Entry>> TableDescriptor<Entry, Companion>::mapAll(const SqlRows &rows) const
{
    std::vector<Entry> entries;
    entries.reserve(rows.size());
    for (const SqlRow &row : rows) {
        // The first row that fails to decode ends the call, and no partial list is returned.
        auto entry = map(row);
        if (!entry)
            return std::unexpected(entry.error());
        entries.push_back(std::move(*entry));
    }
    return entries;
}

template <typename Entry, typename Companion>
DbResult<std::vector<Entry>> TableDescriptor<Entry, Companion>::select(SqliteConnection &db, const QString &tail,
                                                                       const SqlParams &params) const
{
    // The tail is appended as raw text, such as "WHERE id = ?", with its values in params. Columns
    // come back unqualified, so map() runs with an empty prefix.
    QString sql = QStringLiteral("SELECT * FROM ") + quoteIdentifier(name());
    if (!tail.isEmpty())
        sql += u' ' + tail;
    auto rows = db.select(sql, params);
    if (!rows)
        return std::unexpected(rows.error());
    return mapAll(*rows);
}

// The member templates are defined in this file, so these instantiations are the ones other files
// link against.
template struct TableDescriptor<ProfileEntry, ProfileEntriesCompanion>;
template struct TableDescriptor<AppProxyEntry, AppProxyEntriesCompanion>;

} // namespace wendrake
