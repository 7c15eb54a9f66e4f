/*
 * Checks the schema migrations that Db runs when it opens a file. Files written by writeSqlite at
 * each older version, with rows in them, must reach version 7 with the current two-table layout
 * and their data kept. The constants hold the older tables' SQL and the exact text a fresh
 * version-7 file stores. fixtures() pairs each older version with its statements and with flags
 * for what the migrated rows should hold. Further tests cover steps that stopped half way, newer
 * and negative versions, a rebuild that fails and rolls back, recording the version after each
 * step, and indexes and triggers kept through a rebuild.
 */
#include "db_fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace wendrake;
using namespace wendrake::test;

namespace {

// The layouts as the older builds wrote them.
const QString base1 = QStringLiteral(
    R"("id" TEXT NOT NULL, "active" INTEGER NOT NULL CHECK ("active" IN (0, 1)), "name" TEXT NOT NULL, "url" TEXT NULL, )"
    R"("last_update" TEXT NOT NULL, "update_interval" INTEGER NULL, "upload" INTEGER NULL, "download" INTEGER NULL, )"
    R"("total" INTEGER NULL, "expire" TEXT NULL, "web_page_url" TEXT NULL, "support_url" TEXT NULL)");
// The layout of base1 with a type column after id, used by the fixtures from version 2 on.
const QString base = QStringLiteral(
    R"("id" TEXT NOT NULL, "type" TEXT NOT NULL, "active" INTEGER NOT NULL CHECK ("active" IN (0, 1)), )"
    R"("name" TEXT NOT NULL, "url" TEXT NULL, "last_update" TEXT NOT NULL, "update_interval" INTEGER NULL, )"
    R"("upload" INTEGER NULL, "download" INTEGER NULL, "total" INTEGER NULL, "expire" TEXT NULL, )"
    R"("web_page_url" TEXT NULL, "support_url" TEXT NULL)");
// Present in the version 3 and 4 fixtures, but gone after migration, since only two tables may
// remain.
const QString geo = QStringLiteral(
    R"(CREATE TABLE IF NOT EXISTS "geo_asset_entries" ("id" TEXT NOT NULL, "type" TEXT NOT NULL, )"
    R"("active" INTEGER NOT NULL CHECK ("active" IN (0, 1)), "name" TEXT NOT NULL, "provider_name" TEXT NOT NULL, )"
    R"("version" TEXT NULL, "last_check" TEXT NULL, PRIMARY KEY ("id"), UNIQUE ("name", "provider_name"));)");
// Differs from v7AppProxy only by IF NOT EXISTS and the semicolon, which SQLite leaves out of the
// text it stores, so the migrated text can be compared exactly.
const QString appProxy =
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS "app_proxy_entries" ("mode" TEXT NOT NULL, "pkg_name" TEXT NOT NULL, )"
                   R"("flags" INTEGER NOT NULL DEFAULT 0, PRIMARY KEY ("mode", "pkg_name"));)");

// Wraps a column list in a profile_entries CREATE with the id primary key added; the version 1
// layout is written without this helper and has no key.
QString profiles(const QString &columns)
{
    return QStringLiteral(R"(CREATE TABLE IF NOT EXISTS "profile_entries" ()") + columns +
           QStringLiteral(R"(, PRIMARY KEY ("id"));)");
}

// What a version-7 file holds.
const QString v7Profiles = QStringLiteral(
    R"(CREATE TABLE "profile_entries" ("id" TEXT NOT NULL, "type" TEXT NOT NULL, )"
    R"("active" INTEGER NOT NULL CHECK ("active" IN (0, 1)), "name" TEXT NOT NULL, "url" TEXT NULL, )"
    R"("last_update" TEXT NOT NULL, "update_interval" INTEGER NULL, "upload" INTEGER NULL, "download" INTEGER NULL, )"
    R"("total" INTEGER NULL, "expire" TEXT NULL, "web_page_url" TEXT NULL, "support_url" TEXT NULL, )"
    R"("populated_headers" TEXT NULL, "user_override" TEXT NULL, )"
    R"("pinned" INTEGER NOT NULL DEFAULT 0 CHECK ("pinned" IN (0, 1)), PRIMARY KEY ("id")))");
// Like v7Profiles, written as SQLite stores it in sqlite_master, so schemaOf results can be
// compared to it verbatim.
const QString v7AppProxy = QStringLiteral(R"(CREATE TABLE "app_proxy_entries" ("mode" TEXT NOT NULL, )"
                                          R"("pkg_name" TEXT NOT NULL, "flags" INTEGER NOT NULL DEFAULT 0, )"
                                          R"(PRIMARY KEY ("mode", "pkg_name")))");

// The last_update text of every fixture row; expectedProfile decodes it so rows compare as
// ProfileEntry values.
const QString when = QStringLiteral("2024-03-05T10:37:09.120Z");

ProfileEntry expectedProfile(const char *id, ProfileType type, bool withOverrides)
{
    ProfileEntry e;
    e.id = QLatin1String(id);
    e.type = type;
    e.active = e.id == u"p1";
    e.name = QStringLiteral("name ") + e.id;
    e.url = QStringLiteral("https://sub/") + e.id;
    e.lastUpdate = decodeDateTime(when).value();
    e.updateInterval = std::chrono::seconds(3600);
    e.upload = 1;
    e.download = 2;
    e.total = 3;
    if (withOverrides) {
        e.populatedHeaders = QStringLiteral("{\"h\":1}");
        e.userOverride = QStringLiteral("{\"u\":1}");
    }
    return e;
}

QStringList profileRows(bool withType, const QString &extraColumns = {}, const QString &extraValues = {})
{
    QStringList rows;
    for (const char *id : {"p1", "p2", "p3"}) {
        const QString i = QLatin1String(id);
        rows << QStringLiteral("INSERT INTO profile_entries (id, %1active, name, url, last_update, update_interval, "
                               "upload, download, total%2) VALUES ('%3', %4%5, 'name %3', 'https://sub/%3', '%6', "
                               "3600, 1, 2, 3%7)")
                    .arg(withType ? QStringLiteral("type, ") : QString(), extraColumns, i,
                         withType ? (i == u"p3" ? QStringLiteral("'local', ") : QStringLiteral("'remote', "))
                                  : QString(),
                         i == u"p1" ? QStringLiteral("1") : QStringLiteral("0"), when, extraValues);
    }
    return rows;
}

// version is written as the file's user_version. withOverrides expects the header and user
// override texts to survive, typed expects p3 to stay local, and withAppProxy expects the app
// proxy row.
struct Fixture {
    int version;
    QStringList statements;
    // The layouts that never went through an ALTER with a column moved keep the fresh text exactly.
    bool sameText;
    bool withOverrides;
    bool typed;
    bool withAppProxy;
};

// Versions 1 to 6. Version 1 stores no type, so every row becomes remote. The test_url of version
// 4 and the profile_override of version 5 must be dropped, and the geo table of versions 3 and 4
// is removed.
std::vector<Fixture> fixtures()
{
    const QString appRow =
        QStringLiteral("INSERT INTO app_proxy_entries (mode, pkg_name, flags) VALUES ('exclude', 'org.x', 5)");
    const QString geoRow =
        QStringLiteral("INSERT INTO geo_asset_entries (id, type, active, name, provider_name) VALUES "
                       "('g', 'geoip', 1, 'geo', 'prov')");
    return {
        {1,
         QStringList{QStringLiteral(R"(CREATE TABLE IF NOT EXISTS "profile_entries" ()") + base1 +
                     QStringLiteral(");")} +
             profileRows(false),
         false, false, false, false},
        {2, QStringList{profiles(base)} + profileRows(true), false, false, true, false},
        {3, QStringList{profiles(base), geo, geoRow} + profileRows(true), false, false, true, false},
        {4,
         QStringList{profiles(base + QStringLiteral(R"(, "test_url" TEXT NULL)")), geo, geoRow} +
             profileRows(true, QStringLiteral(", test_url"), QStringLiteral(", 'https://test'")),
         false, false, true, false},
        {5,
         QStringList{profiles(base + QStringLiteral(R"(, "populated_headers" TEXT NULL, "profile_override" TEXT NULL, )"
                                                    R"("user_override" TEXT NULL)")),
                     appProxy, appRow} +
             profileRows(true, QStringLiteral(", populated_headers, profile_override, user_override"),
                         QStringLiteral(", '{\"h\":1}', '{\"o\":1}', '{\"u\":1}'")),
         true, true, true, true},
        {6,
         QStringList{profiles(base + QStringLiteral(R"(, "populated_headers" TEXT NULL, "user_override" TEXT NULL)")),
                     appProxy, appRow} +
             profileRows(true, QStringLiteral(", populated_headers, user_override"),
                         QStringLiteral(", '{\"h\":1}', '{\"u\":1}'")),
         true, true, true, true},
    };
}

// The first statement triggers opening and migration, so the result of this trivial SELECT is the
// migration's outcome.
DbResult<SqlRows> probe(Db &db)
{
    return run(db.select(QStringLiteral("SELECT 1")));
}

// Ordered by id so the result lines up with the expected p1, p2, p3.
std::vector<ProfileEntry> storedProfiles(Db &db)
{
    return ok(db.run<std::vector<ProfileEntry>>(
        [](SqliteConnection &c) { return ProfileEntriesTable{}.select(c, QStringLiteral("ORDER BY id")); }));
}

class MigrationTest : public ::testing::Test {
protected:
    QString file(const QString &name) { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(MigrationTest, ANewFileIsCreatedAtTheCurrentVersion)
{
    Db db(file(QStringLiteral("new.sqlite")));
    ASSERT_TRUE(probe(db));
    EXPECT_EQ(userVersionOf(db.filePath()), 7);
    // A new file gets exactly the two version-7 texts and nothing else.
    EXPECT_EQ(schemaOf(db.filePath()),
              (std::map<QString, QString>{{QStringLiteral("table app_proxy_entries"), v7AppProxy},
                                          {QStringLiteral("table profile_entries"), v7Profiles}}));
}

TEST_F(MigrationTest, EveryOlderVersionEndsAtTheCurrentSchemaWithItsRows)
{
    for (const Fixture &f : fixtures()) {
        SCOPED_TRACE(f.version);
        // Each fixture gets its own file, named by its version.
        const QString path = file(QStringLiteral("v%1.sqlite").arg(f.version));
        writeSqlite(path, f.statements, f.version);
        Db db(path);
        auto probed = probe(db);
        ASSERT_TRUE(probed) << probed.error().toString().toStdString();
        EXPECT_EQ(userVersionOf(path), 7);

        const auto schema = schemaOf(path);
        ASSERT_EQ(schema.size(), 2u) << "only the two tables remain";
        const QString profilesSql = schema.at(QStringLiteral("table profile_entries"));
        // Tables that were rebuilt may store different text from a fresh one, so definitionItems
        // is compared here; only sameText layouts must match the text as well.
        EXPECT_EQ(definitionItems(profilesSql), definitionItems(v7Profiles)) << profilesSql.toStdString();
        EXPECT_EQ(schema.at(QStringLiteral("table app_proxy_entries")), v7AppProxy);
        if (f.sameText) {
            EXPECT_EQ(profilesSql, v7Profiles);
        }

        std::vector<ProfileEntry> expected;
        for (const char *id : {"p1", "p2", "p3"})
            expected.push_back(expectedProfile(
                id, f.typed && qstrcmp(id, "p3") == 0 ? ProfileType::local : ProfileType::remote, f.withOverrides));
        EXPECT_EQ(storedProfiles(db), expected);
        auto apps = ok(
            db.run<std::vector<AppProxyEntry>>([](SqliteConnection &c) { return AppProxyEntriesTable{}.select(c); }));
        // The version 5 and 6 fixtures stored one app proxy row with flags 5; older versions end
        // with an empty table.
        if (f.withAppProxy)
            EXPECT_EQ(apps, (std::vector<AppProxyEntry>{{AppProxyMode::exclude, QStringLiteral("org.x"), 5}}));
        else
            EXPECT_TRUE(apps.empty());
    }
}

TEST_F(MigrationTest, StepsThatStoppedHalfWayRunAgainCleanly)
{
    struct Case {
        int version;
        QStringList statements;
    } cases[] = {
        // Step 4 to 5 had made profile_override but not yet dropped test_url.
        {4, {profiles(base + QStringLiteral(R"(, "test_url" TEXT NULL, "profile_override" TEXT NULL)")), geo}},
        // Step 6 to 7 had added pinned but not recorded the version.
        {6,
         {profiles(base + QStringLiteral(R"(, "populated_headers" TEXT NULL, "user_override" TEXT NULL, )"
                                         R"("pinned" INTEGER NOT NULL DEFAULT 0 CHECK ("pinned" IN (0, 1)))")),
          appProxy}},
    };
    // Running a step again must accept columns that are already there and still reach version 7
    // with the current definition.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        const QString path = file(QStringLiteral("half%1.sqlite").arg(c.version));
        writeSqlite(path, c.statements, c.version);
        Db db(path);
        auto probed = probe(db);
        ASSERT_TRUE(probed) << probed.error().toString().toStdString();
        EXPECT_EQ(userVersionOf(path), 7);
        EXPECT_EQ(definitionItems(schemaOf(path).at(QStringLiteral("table profile_entries"))),
                  definitionItems(v7Profiles));
    }
}

TEST_F(MigrationTest, ANewerFileIsRefusedUnchangedForEveryStatement)
{
    const QString path = file(QStringLiteral("v8.sqlite"));
    // A version-8 file with one extra column the app does not know.
    writeSqlite(path, {profiles(base + QStringLiteral(R"(, "later" TEXT NULL)"))}, 8);
    const auto before = schemaOf(path);
    Db db(path);

    auto first = probe(db);
    ASSERT_FALSE(first);
    EXPECT_TRUE(first.error().as<DbOpeningFailed>());
    // The refusal wraps DbNewerThanAppException holding the file's version, then the app's: 8 and
    // 7.
    const auto *newer = first.error().find<DbNewerThanAppException>();
    ASSERT_TRUE(newer);
    EXPECT_EQ(*newer, (DbNewerThanAppException{8, 7}));
    EXPECT_EQ(first.error().root().toString(), QStringLiteral("DbNewerThanAppException(db schema v8, app schema v7)"));

    // A later statement gets the same error without a new attempt, and the file keeps version 8
    // and its schema unchanged.
    auto later = run(db.execute(QStringLiteral("DELETE FROM profile_entries")));
    ASSERT_FALSE(later);
    EXPECT_EQ(later.error(), first.error());
    EXPECT_EQ(userVersionOf(path), 8);
    EXPECT_EQ(schemaOf(path), before);
}

TEST_F(MigrationTest, ANegativeVersionHasNoStep)
{
    const QString path = file(QStringLiteral("neg.sqlite"));
    // No step exists from -1, and the root error names that version.
    writeSqlite(path, {profiles(base)}, -1);
    Db db(path);
    auto probed = probe(db);
    ASSERT_FALSE(probed);
    EXPECT_EQ(probed.error().root().toString(), QStringLiteral("Unknown migration from -1"));
}

TEST_F(MigrationTest, AFailedRebuildRollsBackAndTheFailureSticks)
{
    // Version 1 had no primary key, so two rows can share an id; the rebuild's copy then fails.
    const QString path = file(QStringLiteral("dup.sqlite"));
    // The version 1 table has no primary key and no closing semicolon.
    QStringList statements{QStringLiteral(R"(CREATE TABLE "profile_entries" ()") + base1 + QStringLiteral(")")};
    // Appends a second copy of the p1 insert, giving four rows, two of them with id p1.
    statements << profileRows(false) << profileRows(false).first();
    writeSqlite(path, statements, 1);
    const auto before = schemaOf(path);

    Db db(path);
    auto first = probe(db);
    ASSERT_FALSE(first);
    // The whole step rolled back: version 1, the same schema, and no type column.
    EXPECT_EQ(first.error().root().as<SqliteFailure>()->code, SQLITE_CONSTRAINT_PRIMARYKEY);
    EXPECT_EQ(userVersionOf(path), 1);
    EXPECT_EQ(schemaOf(path), before);
    EXPECT_FALSE(columnsOf(path, QStringLiteral("profile_entries")).contains(QStringLiteral("type")));

    // Mended outside: this Db still answers with its first failure and does not try again.
    writeSqlite(path, {QStringLiteral("DELETE FROM profile_entries WHERE rowid = 4")}, 1);
    auto again = probe(db);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), first.error());
    EXPECT_EQ(userVersionOf(path), 1);

    // A new Db tries again on the mended file and keeps all three profiles.
    Db next(path);
    ASSERT_TRUE(probe(next));
    EXPECT_EQ(storedProfiles(next).size(), 3u);
}

TEST_F(MigrationTest, EachFinishedStepIsRecordedBeforeTheNext)
{
    // A view where the table should be: steps 2 to 3 succeed, step 3 to 4 cannot alter it.
    const QString path = file(QStringLiteral("view.sqlite"));
    // A view named like the table.
    writeSqlite(path, {QStringLiteral("CREATE VIEW profile_entries AS SELECT 1 AS id")}, 2);
    Db db(path);
    auto probed = probe(db);
    ASSERT_FALSE(probed);
    // Version 3 shows that step 2 to 3 was committed and recorded on its own before step 3 to 4
    // failed.
    EXPECT_EQ(userVersionOf(path), 3);
    EXPECT_TRUE(schemaOf(path).contains(QStringLiteral("table geo_asset_entries")));
}

TEST_F(MigrationTest, TheRebuildKeepsTheTablesIndexesAndTriggers)
{
    const QString path = file(QStringLiteral("idx.sqlite"));
    const QString index = QStringLiteral(R"(CREATE INDEX "by_name" ON "profile_entries" ("name"))");
    const QString trigger =
        QStringLiteral(R"(CREATE TRIGGER "keep_name" BEFORE UPDATE ON "profile_entries" BEGIN SELECT 1; END)");
    // A version 1 table with an index and a trigger on it, plus three rows.
    writeSqlite(path,
                QStringList{QStringLiteral(R"(CREATE TABLE "profile_entries" ()") + base1 + QStringLiteral(")"), index,
                            trigger} +
                    profileRows(false),
                1);
    Db db(path);
    ASSERT_TRUE(probe(db));
    const auto schema = schemaOf(path);
    // After the rebuild the index and trigger exist with their original text, and the rows are
    // kept.
    EXPECT_EQ(schema.at(QStringLiteral("index by_name")), index);
    EXPECT_EQ(schema.at(QStringLiteral("trigger keep_name")), trigger);
    EXPECT_EQ(storedProfiles(db).size(), 3u);
}

} // namespace
