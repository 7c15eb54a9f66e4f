/*
 * Tests the text form of IsoDateTime values and the typed table layer on a bare SqliteConnection.
 * LocalZone takes a POSIX TZ string for the scope of a test; the expected texts show "XST-3:30" as
 * +03:30 and "WST5" as -05:00. UTC values are written with a Z suffix and local ones with their
 * numeric offset. Decoding accepts offset, zoneless, lowercase and compact forms, with zoneless
 * text read as UTC. TablesTest opens a new file for each test and prepares the schema. The tests
 * write through ProfileEntriesTable and AppProxyEntriesTable and inspect stored columns with raw
 * SQL; they check how present-none and absent fields differ, and that validation refuses writes
 * and undecodable stored values fail reads.
 */
#include "core/db/migrations.h"
#include "support/local_zone.h"
#include "core/db/tables.h"
#include "db_fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>
#include <ctime>

using namespace wendrake;
using namespace wendrake::test;
using namespace std::chrono_literals;

namespace {

// 10:37:09 UTC with 120000 µs, written as .120 since the sub-millisecond part is zero.
const IsoDateTime at = utcAt(2024, 3, 5, 10, 37, 9, 120000);

TEST(DateTimeText, WritesUtcAndLocalTimeAsStored)
{
    LocalZone zone("XST-3:30");
    struct Case {
        IsoDateTime value;
        const char *text;
    } cases[] = {
        {at, "2024-03-05T10:37:09.120Z"},
        {IsoDateTime{at.instant + 456us, true}, "2024-03-05T10:37:09.120456Z"},
        {localOf(at), "2024-03-05T14:07:09.120 +03:30"},
        {utcAt(1969, 12, 31, 23, 59, 59, 999999), "1969-12-31T23:59:59.999999Z"},
        {utcAt(10000, 1, 1), "+010000-01-01T00:00:00.000Z"},
    };
    for (const Case &c : cases) {
        // Each text must round-trip: encoding gives the text, and decoding it gives the same value
        // and UTC flag.
        EXPECT_EQ(encodeDateTime(c.value).value(), QLatin1String(c.text));
        EXPECT_EQ(decodeDateTime(QLatin1String(c.text)).value(), c.value) << c.text;
    }
    LocalZone west("WST5");
    // 10:37 UTC at five hours west is 05:37 with -05:00.
    EXPECT_EQ(encodeDateTime(localOf(at)).value(), QStringLiteral("2024-03-05T05:37:09.120 -05:00"));
}

TEST(DateTimeText, ReadsOffsetsAsLocalTimeAndZonelessTextAsUtc)
{
    LocalZone zone("XST-1");
    struct Case {
        const char *text;
        std::optional<IsoDateTime> value;
    } cases[] = {
        {"2024-03-05T14:07:09.120 +03:30", localOf(at)},
        {"2024-03-05T14:07:09.120+0330", localOf(at)},
        {"2024-03-05T06:37:09.120 -04", localOf(at)},
        {"2024-03-05T10:37:09.120", at},
        {"2024-03-05 10:37:09.120z", at},
        {"2024-03-05T10:37:09.1204569Z", IsoDateTime{at.instant + 456us, true}},
        {"20240305T103709.12Z", at},
        {"yesterday", std::nullopt},
        {"2024-02-30T00:00:00Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        auto decoded = decodeDateTime(QLatin1String(c.text));
        if (c.value)
            EXPECT_EQ(decoded.value(), *c.value) << c.text;
        else
            EXPECT_FALSE(decoded) << c.text;
    }
}

TEST(DateTimeText, RefusesALocalOffsetWithSeconds)
{
    // The zone's offset is 44 min 30 s, i.e. 44 * 60 + 30 = 2670 seconds. The text form has no
    // seconds field for an offset, so encoding fails and names that value.
    LocalZone zone("LMT-0:44:30");
    auto text = encodeDateTime(localOf(at));
    ASSERT_FALSE(text);
    EXPECT_TRUE(text.error().contains(QStringLiteral("2670"))) << text.error().toStdString();
}

class TablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto opened =
            SqliteConnection::open(dir.filePath(QStringLiteral("db.sqlite")), SqliteConnection::Mode::ReadWriteCreate);
        ASSERT_TRUE(opened);
        db = std::move(*opened);
        ASSERT_TRUE(dbmigration::prepareSchema(*db));
    }

    // Expects exactly one row. On failure the expectation is recorded and an empty SqlRow is
    // returned, so the test goes on and reports the later mismatches too.
    SqlRow raw(const QString &sql)
    {
        auto rows = db->select(sql);
        EXPECT_TRUE(rows && rows->size() == 1) << sql.toStdString();
        return rows && !rows->empty() ? rows->front() : SqlRow();
    }

    QTemporaryDir dir;
    std::unique_ptr<SqliteConnection> db;
    ProfileEntriesTable profiles;
    AppProxyEntriesTable appProxies;
};

TEST_F(TablesTest, ProfileRowsAreStoredInTheEncodingsAndReadBack)
{
    LocalZone zone("XST-3:30");
    ProfileEntry full{QStringLiteral("p1"),
                      ProfileType::local,
                      true,
                      QStringLiteral("Mine"),
                      QStringLiteral("https://sub.example/x"),
                      at,
                      90min,
                      1,
                      2,
                      3,
                      localOf(at),
                      QStringLiteral("https://web"),
                      QStringLiteral("https://support"),
                      QStringLiteral("{\"a\":1}"),
                      QStringLiteral("{}"),
                      true};
    ASSERT_TRUE(profiles.insert(*db, full.toCompanion()));
    auto stored = raw(QStringLiteral("SELECT * FROM profile_entries"));
    // Type is stored as its name, booleans as 1, UTC times with Z, local times with their offset,
    // and the 90-minute interval as 5400 seconds.
    EXPECT_EQ(stored.value(u"type"), SqlValue(QStringLiteral("local")));
    EXPECT_EQ(stored.value(u"active"), SqlValue(std::int64_t(1)));
    EXPECT_EQ(stored.value(u"last_update"), SqlValue(QStringLiteral("2024-03-05T10:37:09.120Z")));
    EXPECT_EQ(stored.value(u"expire"), SqlValue(QStringLiteral("2024-03-05T14:07:09.120 +03:30")));
    EXPECT_EQ(stored.value(u"update_interval"), SqlValue(std::int64_t(5400)));
    EXPECT_EQ(profiles.select(*db).value(), std::vector{full});

    // Only the five required fields: the others read back as none, pinned as false.
    ASSERT_TRUE(
        profiles.insert(*db, ProfileEntriesCompanion::insert(QStringLiteral("p2"), ProfileType::remote, false,
                                                             QStringLiteral("n"), at, {.updateInterval = 59900ms})));
    auto p2 = profiles.select(*db, QStringLiteral("WHERE id = ?"), {QStringLiteral("p2")}).value().at(0);
    EXPECT_FALSE(p2.pinned);
    EXPECT_FALSE(p2.url);
    // 59900 ms is stored as 59 whole seconds, so the fraction is lost on the way back.
    EXPECT_EQ(p2.updateInterval, std::optional(std::chrono::microseconds(59s)));
    EXPECT_EQ(raw(QStringLiteral("SELECT pinned, update_interval FROM profile_entries WHERE id = 'p2'")).at(1),
              SqlValue(std::int64_t(59)));
}

TEST(ProfileRowText, ShowsLinksOnlyAsSchemeAndHost)
{
    // Only the scheme and host of each link may appear in the text, both for the row and for its
    // companion; paths and queries are left out.
    ProfileEntry row;
    row.url = QStringLiteral("https://sub.example.com/api/subscribe?token=SECRET1");
    row.supportUrl = QStringLiteral("https://help.example.com/t/SECRET2");
    const QString text = row.toString();
    EXPECT_TRUE(text.contains(QStringLiteral("https://sub.example.com"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("SECRET"))) << text.toStdString();

    auto change = row.toCompanion();
    EXPECT_FALSE(change.toString().contains(QStringLiteral("SECRET")));
}

TEST_F(TablesTest, PartialRowsWriteOnlyPresentFields)
{
    ASSERT_TRUE(profiles.insert(*db, ProfileEntriesCompanion::insert(QStringLiteral("p"), ProfileType::remote, false,
                                                                     QStringLiteral("n"), at,
                                                                     {.url = QStringLiteral("u"), .upload = 5})));
    ProfileEntriesCompanion change;
    // Setting the optional to empty makes url present with no value, so the update writes NULL;
    // upload was never set, so it keeps 5.
    change.url = std::optional<QString>(); // present, none
    change.pinned = true;
    ASSERT_EQ(profiles.update(*db, change, QStringLiteral("id = ?"), {QStringLiteral("p")}).value(), 1);
    const ProfileEntry p = profiles.select(*db).value().at(0);
    EXPECT_FALSE(p.url);
    EXPECT_TRUE(p.pinned);
    EXPECT_EQ(p.upload, 5) << "absent fields are left alone";
    EXPECT_EQ(p.name, QStringLiteral("n"));

    auto renamed =
        ProfileEntriesCompanion::insert(QStringLiteral("q"), ProfileType::remote, true, QStringLiteral("n"), at)
            .copyWith(false, QStringLiteral("n (1)"));
    EXPECT_EQ(renamed.name.value(), QStringLiteral("n (1)"));
    EXPECT_FALSE(renamed.active.value());
    EXPECT_TRUE(renamed.id.present());
    EXPECT_FALSE(renamed.url.present());
}

TEST_F(TablesTest, WriteChecksRefuseBeforeAnythingIsWritten)
{
    // An empty name is refused with the validator's column and message, and nothing is written.
    auto empty = profiles.insert(
        *db, ProfileEntriesCompanion::insert(QStringLiteral("p"), ProfileType::remote, false, QString(), at));
    ASSERT_FALSE(empty);
    EXPECT_EQ(*empty.error().as<InvalidDataException>(),
              (InvalidDataException{QStringLiteral("name"), QStringLiteral("Must at least be 1 characters long.")}));

    ProfileEntriesCompanion noName =
        ProfileEntriesCompanion::insert(QStringLiteral("p"), ProfileType::remote, false, QStringLiteral("x"), at);
    // An absent required field is refused on insert as well, naming the column.
    noName.name = Value<QString>::absent();
    auto missing = profiles.insert(*db, noName);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().as<InvalidDataException>()->column, QStringLiteral("name"));
    EXPECT_TRUE(profiles.select(*db).value().empty());

    ASSERT_TRUE(profiles.insert(*db, ProfileEntriesCompanion::insert(QStringLiteral("p"), ProfileType::remote, false,
                                                                     QStringLiteral("x"), at)));
    ProfileEntriesCompanion rename;
    rename.name = QString();
    // The same check applies to updates: the stored name stays "x".
    EXPECT_FALSE(profiles.update(*db, rename));
    EXPECT_EQ(profiles.select(*db).value().at(0).name, QStringLiteral("x"));
}

TEST_F(TablesTest, AppProxyRowsKeyedByModeAndPackage)
{
    ASSERT_TRUE(appProxies.insert(*db, AppProxyEntriesCompanion::insert(AppProxyMode::include, QStringLiteral("a"))));
    ASSERT_TRUE(
        appProxies.insert(*db, AppProxyEntriesCompanion::insert(AppProxyMode::exclude, QStringLiteral("a"), 3)));
    // Mode and package together form the primary key, so a second include row for "a" fails with
    // SQLite's primary-key constraint code.
    auto clash =
        appProxies.insert(*db, AppProxyEntriesCompanion::insert(AppProxyMode::include, QStringLiteral("a"), 1));
    ASSERT_FALSE(clash);
    EXPECT_EQ(clash.error().as<SqliteFailure>()->code, SQLITE_CONSTRAINT_PRIMARYKEY);

    // With insertOnConflictUpdate the same key replaces the flags, 1 becoming 8.
    ASSERT_TRUE(appProxies.insert(*db, AppProxyEntriesCompanion::insert(AppProxyMode::include, QStringLiteral("a"), 8),
                                  InsertMode::insertOnConflictUpdate));
    // Flag bits changed in place by an expression; its operand is bound.
    ASSERT_TRUE(
        appProxies.update(*db, AppProxyEntriesCompanion::custom({QStringLiteral("\"flags\" | ?"), {std::int64_t(4)}}),
                          QStringLiteral("pkg_name = ?"), {QStringLiteral("a")}));
    EXPECT_EQ(appProxies.select(*db, QStringLiteral("ORDER BY mode")).value(),
              (std::vector<AppProxyEntry>{{AppProxyMode::exclude, QStringLiteral("a"), 7},
                                          {AppProxyMode::include, QStringLiteral("a"), 12}}));
}

TEST_F(TablesTest, UnreadableStoredValuesFailTheQuery)
{
    struct Case {
        const char *sql;
        bool profile;
    } cases[] = {
        {"INSERT INTO profile_entries (id, type, active, name, last_update) VALUES ('a', 'nope', 0, 'n', "
         "'2024-01-01T00:00:00Z')",
         true},
        {"INSERT INTO profile_entries (id, type, active, name, last_update) VALUES ('b', 'local', 0, 'n', 'soon')",
         true},
        {"INSERT INTO app_proxy_entries (mode, pkg_name) VALUES ('sideways', 'p')", false},
    };
    // Raw SQL bypasses the write checks, so the bad values reach storage and only the typed select
    // can refuse them. Both tables are emptied after each case so only one bad row is present at a
    // time.
    for (const Case &c : cases) {
        ASSERT_TRUE(db->execute(QLatin1String(c.sql)));
        if (c.profile)
            EXPECT_FALSE(profiles.select(*db)) << c.sql;
        else
            EXPECT_FALSE(appProxies.select(*db)) << c.sql;
        ASSERT_TRUE(db->execute(QStringLiteral("DELETE FROM profile_entries")));
        ASSERT_TRUE(db->execute(QStringLiteral("DELETE FROM app_proxy_entries")));
    }
    // A NULL name in a mapped row fails with the column named as table.column.
    auto row = db->select(QStringLiteral("SELECT 'x' AS id, 'remote' AS type, 1 AS active, NULL AS name"));
    auto mapped = profiles.map(row->front());
    ASSERT_FALSE(mapped);
    EXPECT_EQ(mapped.error().as<RowDecodeError>()->column, QStringLiteral("profile_entries.name"));
}

} // namespace
