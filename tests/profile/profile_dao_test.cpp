/*
 * Tests ProfileDao against a real SQLite file in a temporary directory, with the DAO's clock read
 * from a field the tests can move. Rows come from row(), whose number sets both the id and how old
 * the last update is. Lists are read through watch streams: next() waits for one emission and
 * returns its value, and all() opens a fresh stream for a one-off read. The tests cover list
 * order, streams keeping their start time, name de-duplication, refused input, concurrent
 * activation, emissions per change, deleting the active row, URL lookup, and mapping between rows
 * and profile entities.
 */
#include "profile_test_support.h"

#include "../db/db_fixtures.h"

#include "features/profile/data/profile_dao.h"
#include "features/profile/data/profile_data_mapper.h"
#include "support/test_support.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace wendrake;
using namespace std::chrono;
using wendrake::test::ok;

namespace {

QString uuid(int n)
{
    // Gives a UUID-shaped id whose first group is n as eight hex digits, so uuid(1) is
    // "00000001-0000-4000-8000-000000000000" and uuid(10) starts with "0000000a".
    return QStringLiteral("%1-0000-4000-8000-000000000000").arg(n, 8, 16, QLatin1Char('0'));
}

IsoDateTime at(sys_time<microseconds> instant)
{
    return {instant, true};
}

// A fixed instant keeps every computed time, and so every expected order, the same on each run.
const sys_time<microseconds> T{sys_days{2024y / 6 / 1} + 12h};

ProfileEntriesCompanion row(int n, const QString &name, ProfileEntriesCompanion::Optional optional = {},
                            bool active = false)
{
    // The last update is T minus n hours, so row 1 is newer than row 2.
    return ProfileEntriesCompanion::insert(uuid(n), ProfileType::remote, active, name, at(T - hours(n)),
                                           std::move(optional));
}

QStringList names(const std::vector<ProfileEntry> &rows)
{
    QStringList out;
    for (const auto &r : rows)
        out << r.name;
    return out;
}

// Waits for the next emission of a stream and returns its value.
template <typename S> auto next(S &stream, QSignalSpy &spy, int &seen)
{
    // Waits only if no new emission has arrived yet, then requires exactly one new one, so a burst
    // of two fails here. latest() holds an optional around the stream's result, hence the double
    // dereference; when no value is there a default V is returned after recording the failure.
    if (spy.count() == seen)
        spy.wait(3000);
    EXPECT_EQ(spy.count(), seen + 1) << "expected one emission";
    seen = spy.count();
    using V = std::decay_t<decltype(**stream.latest())>;
    const auto &latest = stream.latest();
    if (!latest || !*latest) {
        ADD_FAILURE() << "no value";
        return V{};
    }
    return **latest;
}

class ProfileDaoTest : public ::testing::Test {
protected:
    // The clock lambda reads the now field on every call, so assigning now changes the time the
    // DAO works with.
    ProfileDaoTest() : db(dir.filePath(QStringLiteral("db.sqlite"))), dao(db, [this] { return now; }) {}

    // A new stream on each call, so the list is computed from the current now and the current
    // rows.
    std::vector<ProfileEntry> all(ProfilesSort sort = ProfilesSort::name, SortMode mode = SortMode::ascending)
    {
        auto stream = dao.watchAll(sort, mode);
        QSignalSpy spy(stream.get(), &ProfileStreamSignals::emitted);
        int seen = 0;
        return next(*stream, spy, seen);
    }
    QStringList activeNames()
    {
        QStringList out;
        for (const auto &r : all())
            if (r.active)
                out << r.name;
        return out;
    }

    // Declaration order matters: db opens a file inside dir and dao is built on db, so dir must be
    // constructed first and dao last.
    QTemporaryDir dir;
    system_clock::time_point now = T;
    Db db;
    ProfileDao dao;
};

// Expected order is the active row, then pinned rows, then rows still usable, then the rest, each
// group ordered by the chosen sort. Usable means not expired and used traffic below total:
// "exactly", 100 used of 100, is not usable, while a total of 0 ("a") or a missing total
// ("nullTotal") sets no limit. pinOver stays with the pinned rows though over its limit, and the
// pinned rows keep one order in all four cases.
TEST_F(ProfileDaoTest, OrderIsActivePinnedUsableThenTheSortKey)
{
    const IsoDateTime past = at(T - 1min);
    const IsoDateTime soon = at(T + 1h);
    // used is split between upload and download, 150 as 75 and 75, and their sum is what gets
    // compared with total.
    const auto traffic = [](std::int64_t used, std::optional<std::int64_t> total, std::optional<IsoDateTime> expire) {
        return ProfileEntriesCompanion::Optional{.upload = std::optional<std::int64_t>(used / 2),
                                                 .download = std::optional<std::int64_t>(used - used / 2),
                                                 .total = total,
                                                 .expire = expire};
    };
    // n sets the last update: a higher n is older.
    ok(dao.insert(row(1, QStringLiteral("act"), traffic(150, 100, past), true)));
    ok(dao.insert(row(2, QStringLiteral("pin"), {.pinned = true})));
    ok(dao.insert(row(3, QStringLiteral("pinOver"), {.upload = 150, .download = 0, .total = 100, .pinned = true})));
    ok(dao.insert(row(4, QStringLiteral("b"), traffic(10, 100, soon))));
    ok(dao.insert(row(5, QStringLiteral("a"), traffic(10, 0, std::nullopt))));
    ok(dao.insert(row(6, QStringLiteral("c"))));
    ok(dao.insert(row(7, QStringLiteral("over"), traffic(150, 100, std::nullopt))));
    ok(dao.insert(row(8, QStringLiteral("expired"), traffic(0, 100, past))));
    ok(dao.insert(row(9, QStringLiteral("exactly"), traffic(100, 100, soon))));
    ok(dao.insert(row(10, QStringLiteral("nullTotal"), traffic(500, std::nullopt, soon))));
    // A local wall-clock expiry, stored with its offset, compares as an instant.
    ok(dao.insert(row(11, QStringLiteral("localPast"), traffic(0, 100, IsoDateTime{T - 1h, false}))));

    const struct {
        ProfilesSort sort;
        SortMode mode;
        const char *order;
    } cases[] = {
        {ProfilesSort::name, SortMode::ascending, "act pin pinOver a b c nullTotal exactly expired localPast over"},
        {ProfilesSort::name, SortMode::descending, "act pin pinOver nullTotal c b a over localPast expired exactly"},
        {ProfilesSort::lastUpdate, SortMode::descending,
         "act pin pinOver b a c nullTotal over expired exactly localPast"},
        {ProfilesSort::lastUpdate, SortMode::ascending,
         "act pin pinOver nullTotal c a b localPast exactly expired over"},
    };
    // The sort and mode names are printed so a failing row can be told apart.
    for (const auto &c : cases)
        EXPECT_EQ(names(all(c.sort, c.mode)).join(u' '), QLatin1String(c.order))
            << profilesSortName(c.sort).toStdString() << " " << sortModeName(c.mode).toStdString();
}

TEST_F(ProfileDaoTest, ARunningListKeepsTheTimeItStartedWith)
{
    ok(dao.insert(row(1, QStringLiteral("a"), {.upload = 0, .download = 0, .total = 10, .expire = at(T + 1h)})));
    ok(dao.insert(row(2, QStringLiteral("b"))));
    // The stream starts at T, when "a" is still usable with 0 of 10 used and an hour left.
    auto stream = dao.watchAll(ProfilesSort::name, SortMode::ascending);
    QSignalSpy spy(stream.get(), &ProfileStreamSignals::emitted);
    int seen = 0;
    EXPECT_EQ(names(next(*stream, spy, seen)), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));

    // "a" expires; the running list re-reads after a write but keeps its start time.
    now = T + 2h;
    // The edit and the insert are both writes, which make the running list re-read.
    ProfileEntriesCompanion unpin;
    unpin.pinned = false;
    ok(dao.edit(uuid(2), unpin));
    ok(dao.insert(row(3, QStringLiteral("c"))));
    // Drains emissions until none comes within 300 ms, so latest() holds the last one.
    while (spy.wait(300)) {
    }
    ASSERT_TRUE(stream->latest() && *stream->latest());
    // The running list still treats "a" as usable because it judges with its start time T; a fresh
    // read at T + 2h puts the expired "a" behind b and c.
    EXPECT_EQ(names(**stream->latest()).join(u' '), QStringLiteral("a b c"));
    EXPECT_EQ(names(all()).join(u' '), QStringLiteral("b c a"));
}

TEST_F(ProfileDaoTest, ATakenNameGetsRandomDigitsUntilItIsFree)
{
    QStringList stored;
    // Twelve inserts of one name: the first keeps it, each later one gets digits appended until
    // the name is free.
    for (int i = 0; i < 12; ++i)
        ok(dao.insert(row(i, QStringLiteral("Work"))));
    const QStringList got = names(all());
    EXPECT_EQ(got.size(), 12);
    EXPECT_EQ(QSet<QString>(got.begin(), got.end()).size(), 12) << got.join(u' ').toStdString();
    EXPECT_TRUE(got.contains(QStringLiteral("Work")));
    static const QRegularExpression suffixed(QStringLiteral("^Work[0-8]*$"));
    for (const QString &n : got)
        EXPECT_TRUE(suffixed.match(n).hasMatch()) << n.toStdString();
    // uuid(1) is the second insert, the first to find "Work" taken; one digit makes five
    // characters.
    const auto second = ok(dao.getById(uuid(1)));
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->name.size(), 5);

    // edit keeps a name as it is, even a taken one.
    ProfileEntriesCompanion taken;
    taken.name = QStringLiteral("Work");
    // edit stores the name as given, so two rows can end up called "Work".
    ok(dao.edit(uuid(1), taken));
    EXPECT_EQ(ok(dao.getById(uuid(1)))->name, QStringLiteral("Work"));
}

TEST_F(ProfileDaoTest, BadInputFailsClearlyAndWritesNothing)
{
    ok(dao.insert(row(1, QStringLiteral("kept"), {}, true)));

    // An empty name is refused, and the active row it would have replaced stays active.
    auto empty = test::run(dao.insert(row(2, QString(), {}, true)));
    // The insert fails with an InvalidDataException naming the column, and the earlier active row
    // stays active, as checked below.
    ASSERT_FALSE(empty.has_value());
    ASSERT_TRUE(empty.error().as<InvalidDataException>());
    EXPECT_EQ(empty.error().as<InvalidDataException>()->column, QStringLiteral("name"));

    // A path-like id, a short one, an empty one and one of 10,000 characters are each refused on
    // the id column.
    for (const QString &id : {QStringLiteral("../../x"), QStringLiteral("x"), QString(), QString(10000, u'0')}) {
        auto r = test::run(
            dao.insert(ProfileEntriesCompanion::insert(id, ProfileType::local, true, QStringLiteral("n"), at(T))));
        ASSERT_FALSE(r.has_value());
        ASSERT_TRUE(r.error().as<InvalidDataException>());
        EXPECT_EQ(r.error().as<InvalidDataException>()->column, QStringLiteral("id"));
    }
    EXPECT_EQ(names(all()), QStringList{QStringLiteral("kept")});
    EXPECT_EQ(activeNames(), QStringList{QStringLiteral("kept")});

    // A row this build cannot read (written by another program) is left out of the list, not the list.
    ok(db.execute(QStringLiteral("INSERT INTO profile_entries (id, type, active, name, last_update) "
                                 "VALUES (?, 'bogus', 0, 'odd', '2024-01-01T00:00:00.000Z')"),
                  {uuid(9)}));
    // The row with the unknown type is skipped in the list, and getById gives no value for it
    // instead of failing the whole read.
    EXPECT_EQ(names(all()), QStringList{QStringLiteral("kept")});
    EXPECT_FALSE(test::run(dao.getById(uuid(9))).has_value());

    // A name of 10,000 characters is stored whole, and a second one gets its digit.
    const QString longName(10000, u'ж');
    // The same 10,000-character name twice: the second insert gets a digit.
    ok(dao.insert(row(3, longName)));
    ok(dao.insert(row(4, longName)));
    EXPECT_EQ(ok(dao.getById(uuid(3)))->name, longName);
    // 10,000 characters plus one digit.
    EXPECT_EQ(ok(dao.getById(uuid(4)))->name.size(), 10001);
    // getByName matches the whole name, so it finds the unsuffixed row 3.
    EXPECT_EQ(ok(dao.getByName(longName))->id, uuid(3));
}

TEST_F(ProfileDaoTest, ConcurrentActivationsLeaveExactlyOneActiveRow)
{
    for (int i = 0; i < 6; ++i)
        ok(dao.insert(row(i, QStringLiteral("p%1").arg(i), {}, i == 0)));
    auto active = dao.watchActiveProfile();

    // All started before any is awaited: they queue on the database worker together.
    std::vector<QCoro::Task<DbResult<void>>> writes;
    // Eighteen activations, three rounds over six rows, then an active insert and a last
    // activation of p3, all created before any is run to completion.
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 6; ++i) {
            ProfileEntriesCompanion activate;
            activate.active = true;
            writes.push_back(dao.edit(uuid(i), activate));
        }
    writes.push_back(dao.insert(row(50, QStringLiteral("new"), {}, true)));
    ProfileEntriesCompanion last;
    last.active = true;
    writes.push_back(dao.edit(uuid(3), last));
    // Every write must succeed; the last one queued activates p3.
    for (auto &w : writes)
        ASSERT_TRUE(test::run(std::move(w)).has_value());

    // Only p3 may be active, so each activation must have cleared the row active before it.
    EXPECT_EQ(activeNames(), QStringList{QStringLiteral("p3")});
    QSignalSpy spy(active.get(), &ProfileStreamSignals::emitted);
    // The active stream may lag behind the writes, so this waits, two seconds per step, until it
    // shows uuid(3) or stops emitting.
    while (!active->latest() || !*active->latest() || !**active->latest() || (**active->latest())->id != uuid(3))
        if (!spy.wait(2000))
            break;
    ASSERT_TRUE(active->latest() && *active->latest() && **active->latest());
    EXPECT_EQ((**active->latest())->name, QStringLiteral("p3"));
}

TEST_F(ProfileDaoTest, StreamsEmitAtOnceAndAfterEveryChange)
{
    auto list = dao.watchAll(ProfilesSort::lastUpdate, SortMode::descending);
    auto active = dao.watchActiveProfile();
    auto count = dao.watchProfilesCount();
    QSignalSpy listSpy(list.get(), &ProfileStreamSignals::emitted);
    QSignalSpy activeSpy(active.get(), &ProfileStreamSignals::emitted);
    QSignalSpy countSpy(count.get(), &ProfileStreamSignals::emitted);
    int listSeen = 0, activeSeen = 0, countSeen = 0;
    // A fixed wait gives a stream time to emit if it were going to, before checking that it did
    // not.
    const auto settle = [] { QTest::qWait(200); };

    // Each stream emits once on creation: an empty list, no active profile and a count of 0.
    EXPECT_TRUE(next(*list, listSpy, listSeen).empty());
    EXPECT_EQ(next(*active, activeSpy, activeSeen), std::nullopt);
    EXPECT_EQ(next(*count, countSpy, countSeen), 0);

    // Insert an inactive row: the list and the count change, the active row does not.
    ok(dao.insert(row(1, QStringLiteral("one"))));
    EXPECT_EQ(names(next(*list, listSpy, listSeen)), QStringList{QStringLiteral("one")});
    EXPECT_EQ(next(*count, countSpy, countSeen), 1);
    settle();
    // Inserting an inactive row must not touch the active stream.
    EXPECT_EQ(activeSpy.count(), activeSeen);

    // Update: activating it reaches the list and the active stream, not the count.
    ProfileEntriesCompanion activate;
    activate.active = true;
    ok(dao.edit(uuid(1), activate));
    // The only row is first and now active.
    EXPECT_TRUE(next(*list, listSpy, listSeen).front().active);
    const auto activeRow = next(*active, activeSpy, activeSeen);
    ASSERT_TRUE(activeRow.has_value());
    EXPECT_EQ(activeRow->name, QStringLiteral("one"));

    ProfileEntriesCompanion rename;
    rename.name = QStringLiteral("renamed");
    ok(dao.edit(uuid(1), rename));
    EXPECT_EQ(names(next(*list, listSpy, listSeen)), QStringList{QStringLiteral("renamed")});
    EXPECT_EQ(next(*active, activeSpy, activeSeen)->name, QStringLiteral("renamed"));
    settle();
    // A rename leaves the count unchanged.
    EXPECT_EQ(countSpy.count(), countSeen);

    // Delete: everything empties.
    ok(dao.deleteById(uuid(1), true));
    // Deleting the only row, which was also the active one, empties all three streams.
    EXPECT_TRUE(next(*list, listSpy, listSeen).empty());
    EXPECT_EQ(next(*active, activeSpy, activeSeen), std::nullopt);
    EXPECT_EQ(next(*count, countSpy, countSeen), 0);

    // A skipped edit writes nothing, so nothing is emitted.
    ok(dao.edit(uuid(9), rename));
    // The edit targets uuid(9), which does not exist.
    settle();
    EXPECT_EQ(listSpy.count(), listSeen);
}

TEST_F(ProfileDaoTest, DeletingTheActiveProfileActivatesAnother)
{
    std::vector<LogRecord> records;
    logroot::setLevel(Level::ALL);
    // Collects every log record so the deletion message can be found at the end.
    const int sink = logroot::subscribe([&records](const LogRecord &r) { records.push_back(r); });

    ok(dao.insert(row(1, QStringLiteral("a"), {}, true)));
    ok(dao.insert(row(2, QStringLiteral("b"))));
    ok(dao.insert(row(3, QStringLiteral("c"))));

    // The second argument says whether the deleted row was active; b was not, so a stays active.
    ok(dao.deleteById(uuid(2), false));
    EXPECT_EQ(activeNames(), QStringList{QStringLiteral("a")});
    // A stale flag does not make a second active row.
    ok(dao.deleteById(uuid(9), true));
    EXPECT_EQ(activeNames(), QStringList{QStringLiteral("a")});
    // With a deleted, another row is made active; c is the only one left.
    ok(dao.deleteById(uuid(1), true));
    EXPECT_EQ(activeNames(), QStringList{QStringLiteral("c")});
    ok(dao.deleteById(uuid(3), true));
    EXPECT_TRUE(all().empty());

    // Editing a row that is gone writes nothing and says so.
    ProfileEntriesCompanion gone;
    gone.name = QStringLiteral("x");
    // The row is gone, so the list stays empty.
    ok(dao.edit(uuid(3), gone));
    EXPECT_TRUE(all().empty());
    logroot::unsubscribe(sink);
    // Looks for the info record written when uuid(3) was deleted.
    const bool logged = std::any_of(records.begin(), records.end(), [](const LogRecord &r) {
        return r.level == Level::INFO && r.loggerName == QStringLiteral("infra.ProfileDao") &&
               r.message == QStringLiteral("profile with id : [%1] deleted").arg(uuid(3));
    });
    EXPECT_TRUE(logged);
}

TEST_F(ProfileDaoTest, UrlLookupBindsTheUrlAndTakesItsWildcardsLiterally)
{
    const auto withUrl = [](int n, const char *url) {
        // The name is the row number, which keeps names distinct.
        return row(n, QString::number(n), {.url = std::optional(QString::fromUtf8(url))});
    };
    ok(dao.insert(withUrl(1, "HTTPS://E.COM/S?X=1")));
    ok(dao.insert(withUrl(2, "https://e.com/s?x=1")));
    ok(dao.insert(withUrl(3, "https://a.example.com/sub?token=abcXdef&long=1")));
    ok(dao.insert(withUrl(4, "https://a.example.com/sub?token=abc_def&long=1")));
    ok(dao.insert(withUrl(5, "https://b.example.com/100%25/sub")));
    ok(dao.insert(withUrl(6, "https://b.example.com/back\\slash")));
    ok(dao.insert(withUrl(7, "https://a.example.com/sub?token=abcYdef")));
    ok(dao.insert(row(8, QStringLiteral("local"))));

    // An exact match wins; otherwise the query matches URLs that contain it in any letter case,
    // and the shortest such URL wins, ties going to the one stored first. %, _ and backslash are
    // plain characters, text shaped like SQL is just a string, and an empty query finds nothing.
    const struct {
        const char *query;
        int expected; // 0: none
    } cases[] = {
        {"https://e.com/s?x=1", 2}, // the exact match, though an equal one in other letters came first
        {"e.com/s?X=1", 1},         // letters in any case: both match, equal length, the first stored
        {"abc_def", 4},             // not "abc" + any one character + "def"
        {"abcydef", 7},             // the shortest of those that hold it
        {"abc", 7},
        {"%", 5},
        {"100%25", 5},
        {"_", 4},
        {"back\\slash", 6},
        {"back\\", 6},
        {"%2", 5},
        {"x%y", 0},
        {"' OR '1'='1", 0},
        {"", 0},
    };
    for (const auto &c : cases) {
        // ok() unwraps the lookup result; an expected row number is compared through its uuid.
        const auto found = ok(dao.getByUrl(QString::fromUtf8(c.query)));
        if (c.expected == 0)
            EXPECT_FALSE(found.has_value()) << c.query;
        else if (!found)
            ADD_FAILURE() << c.query << ": nothing found";
        else
            EXPECT_EQ(found->id, uuid(c.expected)) << c.query << " found " << found->url->toStdString();
    }
}

TEST_F(ProfileDaoTest, RowsMapToProfilesAndBack)
{
    // A remote profile with every optional field set and a local one with none must survive entity
    // to row and back unchanged.
    RemoteProfileEntity remote;
    remote.id = uuid(1);
    remote.name = QStringLiteral("Sub");
    remote.url = QStringLiteral("https://e.com/sub");
    remote.lastUpdate = at(T);
    remote.options = ProfileOptions{hours(6)};
    remote.subInfo = SubscriptionInfo{1, 2, 3, at(T + hours(24))};
    remote.webPageUrl = QStringLiteral("https://e.com");
    remote.populatedHeaders = ProfileHeaders::parse(R"({"profile-title": "Sub", "nested": {"a": [1, 2]}})");
    UserOverride choices;
    choices.keepTags = QStringList{QStringLiteral("t")};
    remote.userOverride = choices;
    remote.pinned = true;
    // Positional fields: id, active, name, last update, two empty optionals and pinned false.
    const LocalProfileEntity local{uuid(2), true, QStringLiteral("Local"), at(T), std::nullopt, std::nullopt, false};

    ok(dao.insert(ProfileEntityMapper::toInsertEntry(remote)));
    ok(dao.insert(ProfileEntityMapper::toInsertEntry(local)));
    EXPECT_EQ(ProfileEntryMapper::toEntity(*ok(dao.getById(uuid(1)))), ProfileEntity(remote));
    EXPECT_EQ(ProfileEntryMapper::toEntity(*ok(dao.getById(uuid(2)))), ProfileEntity(local));
    // A local profile's headers column holds the text "null".
    EXPECT_EQ(ok(dao.getById(uuid(2)))->populatedHeaders, QStringLiteral("null"));

    // A download result without traffic clears the old figures and leaves url, pin and active alone.
    RemoteProfileEntity downloaded = remote.copyWith({.active = true,
                                                      .name = QStringLiteral("New"),
                                                      .url = QStringLiteral("https://other"),
                                                      .subInfo = std::nullopt,
                                                      .pinned = false});
    // toUpdateEntry carries the new name and clears the traffic columns, while url, pinned and
    // active keep their stored values, as the checks below show.
    ok(dao.edit(uuid(1), ProfileEntityMapper::toUpdateEntry(downloaded)));
    const ProfileEntry stored = *ok(dao.getById(uuid(1)));
    EXPECT_EQ(stored.name, QStringLiteral("New"));
    EXPECT_EQ(stored.url, QStringLiteral("https://e.com/sub"));
    EXPECT_FALSE(stored.active);
    EXPECT_TRUE(stored.pinned);
    EXPECT_EQ(stored.upload, std::nullopt);
    EXPECT_EQ(stored.expire, std::nullopt);
    // Local, inserted active, is still the active profile.
    EXPECT_EQ(activeNames(), QStringList{QStringLiteral("Local")});
}

// One bad column must empty only its own field and log one warning per bad column.
TEST(ProfileEntryMapperTest, DamagedColumnsEmptyTheirFieldOnly)
{
    std::vector<LogRecord> warnings;
    logroot::setLevel(Level::ALL);
    const int sink = logroot::subscribe([&warnings](const LogRecord &r) {
        if (r.level == Level::WARNING)
            warnings.push_back(r);
    });

    ProfileEntry e;
    e.id = uuid(1);
    e.type = ProfileType::local;
    e.name = QStringLiteral("L");
    e.url = QStringLiteral("https://ignored");
    e.total = 5;
    // A local row ignores the url and total columns.
    const ProfileEntity local = ProfileEntryMapper::toEntity(e);
    ASSERT_TRUE(local.asLocal());

    e.type = ProfileType::remote;
    e.url = std::nullopt;
    e.upload = 1;
    e.download = 2; // expire missing: no subscription info
    // Without a url the remote profile gets an empty string; upload and download without expire
    // give no subscription info.
    const ProfileEntity remote = ProfileEntryMapper::toEntity(e);
    ASSERT_TRUE(remote.asRemote());
    EXPECT_EQ(remote.asRemote()->url, QString());
    EXPECT_FALSE(remote.asRemote()->subInfo.has_value());
    EXPECT_FALSE(remote.asRemote()->options.has_value());

    // A missing column, JSON null, an array and a string all read as no headers, without a
    // warning.
    for (const std::optional<QString> &headers :
         {std::optional<QString>{}, std::optional(QStringLiteral("null")), std::optional(QStringLiteral("[]")),
          std::optional(QStringLiteral("\"text\""))})
        EXPECT_EQ(decodeProfileHeaders(headers), std::nullopt);
    EXPECT_TRUE(warnings.empty());

    e.populatedHeaders = QStringLiteral("{");
    e.userOverride = QStringLiteral(R"({"adminPreference": "always"})");
    // Both bad columns are dropped while the name survives.
    const ProfileEntity damaged = ProfileEntryMapper::toEntity(e);
    EXPECT_FALSE(damaged.populatedHeaders().has_value());
    EXPECT_FALSE(damaged.userOverride().has_value());
    EXPECT_EQ(damaged.name(), QStringLiteral("L"));
    logroot::unsubscribe(sink);
    // Exactly two warnings, the headers one first and the choices one second.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].message, QStringLiteral("a profile's saved headers can not be read, left out"));
    EXPECT_EQ(warnings[0].loggerName, QStringLiteral("infra.ProfileEntryMapper"));
    EXPECT_EQ(warnings[1].message, QStringLiteral("a profile's saved choices can not be read, left out"));
}

} // namespace
