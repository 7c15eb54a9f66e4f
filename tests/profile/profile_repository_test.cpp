// The profile repository end to end: subscriptions served over HTTP on loopback, fetched through
// the stand-in engine's FetchUrl and the application's HTTP client, validated by the engine's Parse,
// stored in SQLite.
#include "../preferences/preferences_fixture.h"
#include "core/logger/log_ring.h"
#include "core/logger/log_setup.h"
#include "features/profile/data/profile_dao.h"
#include "features/profile/data/profile_repository.h"
#include "live_core.h"
#include "profile_test_support.h"
#include "loop_gap.h"
#include "support/subscription_server.h"
#include "support/engine_core_interface.h"
#include "support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkInterface>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

namespace wendrake {
namespace {

using namespace std::chrono_literals;
using test::Answer;
using test::run;

QByteArray links(int count, const char *prefix = "node")
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += "vless://00000000-0000-4000-8000-00000000000" + QByteArray::number(i % 10) + "@10.0.0." +
               QByteArray::number(i % 250 + 1) + ":443?security=tls#" + prefix + QByteArray::number(i) + "\n";
    return out;
}

// Options that record which overrides reached the core, with a connection that may be running.
class RecordingOptions : public DefaultConnectionOptions {
public:
    QCoro::Task<std::expected<SingboxConfigOption, ConfigOptionFailure>>
    fullOptionsOverrided(QString overrideJson) override
    {
        // Each override JSON is appended before delegating, so tests can read the order in which
        // overrides reached the core.
        sent << overrideJson;
        return DefaultConnectionOptions::fullOptionsOverrided(overrideJson);
    }
    // Returns whatever a test stored in running; an empty value means no connection is running.
    std::optional<QString> runningProfileOverride() const override { return running; }

    QStringList sent;
    std::optional<QString> running;
};

class ProfileRepositoryTest : public test::PreferencesFixture {
protected:
    void SetUp() override
    {
        // The store must open before the core is built over this container and set up.
        container = makeContainer();
        ASSERT_TRUE(openStore(*container));
        engine = std::make_unique<test::LiveEngine>();
        core = std::make_shared<QuorvelCoreService>(
            *container, std::make_unique<test::EngineCoreInterface>(std::make_shared<CoreClient>(engine->client())));
        ASSERT_TRUE(run(core->setup()));
        HttpClientSettings settings;
        // A 400 ms time-out and three 10 ms retry delays keep the HTTP client's failing downloads
        // short.
        settings.timeout = 400ms;
        settings.retryDelays = {10ms, 10ms, 10ms};
        http = std::make_shared<AppHttpClient>(QStringLiteral("WendrakeTest/1"), settings);
        http->setProxyPort(test::closedPort());
        // The parser fetches through the core first, capped by the 500 passed here, and through
        // the HTTP client second; NotFoundIsNotRetried sees one request from each route.
        parser = std::make_shared<ProfileParser>(http, coreFetchOver(core, 500));
        db = std::make_unique<Db>(dir.filePath(QStringLiteral("db.sqlite")));
        dao = std::make_shared<ProfileDao>(*db);
        paths = std::make_shared<ProfilePathResolver>(dir.path());
        options = std::make_shared<RecordingOptions>();
        // The repository shares dao, paths, core, options and parser with the fixture, so tests
        // inspect the same database, configs folder and recorded overrides that it uses.
        repo = std::make_shared<ProfileRepositoryImpl>(dao, paths, core, options, parser);
        ASSERT_TRUE(run(repo->init()));
    }
    void TearDown() override
    {
        // The repository goes before the core it holds, and both go during TearDown rather than
        // when the fixture is destroyed.
        repo.reset();
        core.reset();
    }

    std::vector<ProfileEntry> rows()
    {
        // watchAll streams the list in the requested order. A freshly created stream may not have
        // emitted yet, so the spy waits up to three seconds for its first value.
        auto stream = dao->watchAll(ProfilesSort::name, SortMode::ascending);
        QSignalSpy spy(stream.get(), &ProfileStreamSignals::emitted);
        if (!stream->latest())
            spy.wait(3000);
        // Both layers of latest() are checked before the double dereference. A stream that never
        // emitted, or one whose value tests false, gives an empty list.
        return stream->latest() && *stream->latest() ? **stream->latest() : std::vector<ProfileEntry>{};
    }
    // File names only, sorted by name, from the configs folder; temporary files would show up here
    // too.
    QStringList configFiles() const { return QDir(paths->directory()).entryList(QDir::Files, QDir::Name); }
    ProfileResult<> upsert(const QString &url, std::shared_ptr<CancelToken> token = nullptr, OnRetry onRetry = nullptr)
    {
        // Passes no user override, no cancel token by default and false as the fourth argument;
        // ActivationStaysWhenTheDownloadThenFails passes true instead.
        return run(repo->upsertRemote(url, std::nullopt, std::move(token), false, std::move(onRetry)));
    }
    // Dereferences the resolver's path, so id must pass isProfileId.
    QByteArray finalFile(const QString &id) const { return test::readFile(*paths->file(id)); }

    QTemporaryDir dir;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<test::LiveEngine> engine;
    std::shared_ptr<QuorvelCoreService> core;
    std::shared_ptr<AppHttpClient> http;
    std::shared_ptr<ProfileParser> parser;
    std::unique_ptr<Db> db;
    std::shared_ptr<ProfileDao> dao;
    std::shared_ptr<ProfilePathResolver> paths;
    std::shared_ptr<RecordingOptions> options;
    std::shared_ptr<ProfileRepositoryImpl> repo;
    // Declared last, so the server is destroyed before the objects that fetch from it.
    test::SubscriptionServer server;
};

TEST_F(ProfileRepositoryTest, Base64LinkListWithUserinfoBecomesTheActiveProfile)
{
    // Carries usage counters, a Base64-prefixed title, an interval in hours and a header the
    // repository does not keep; the body is the Base64 of three links.
    server.answers[u"/sub"_qs] =
        Answer{200,
               {{"Subscription-Userinfo", "upload=10; download=20; total=1000; expire=1900000000"},
                {"Profile-Title", "base64:" + QByteArray("Family").toBase64()},
                {"Profile-Update-Interval", "6"},
                {"X-Other", "dropped"}},
               links(3).toBase64()};
    const QString url = server.url(u"/sub"_qs);
    // The streamed message runs only when the assertion fails, so the second upsert there only
    // fetches the error text.
    ASSERT_TRUE(upsert(url)) << upsert(url).error().toString().toStdString();

    auto stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    const ProfileEntry row = stored[0];
    EXPECT_EQ(row.name, u"Family");
    EXPECT_TRUE(row.active);
    EXPECT_EQ(row.url, url);
    EXPECT_EQ(row.upload, 10);
    EXPECT_EQ(row.download, 20);
    EXPECT_EQ(row.total, 1000);
    // The interval header 6 is stored as six hours, held in microseconds.
    EXPECT_EQ(row.updateInterval, std::chrono::microseconds(6h));
    // X-Other is not among the stored headers, looked up by its lower-case name.
    EXPECT_FALSE(row.populatedHeaders->contains(u"x-other"));
    // The core fetched it (the HTTP client was not needed), and wrote the validated configuration.
    EXPECT_EQ(server.count(u"/sub"_qs), 1);
    EXPECT_EQ(configFiles(), QStringList{row.id + u".json"_qs});
    const auto config = nlohmann::json::parse(finalFile(row.id).toStdString());
    // One outbound per link: three links give three outbounds.
    EXPECT_EQ(config["outbounds"].size(), 3u);

    // The same link again updates the stored profile: the title header is gone now.
    server.answers[u"/sub"_qs].headers = {{"subscription-userinfo", "upload=1; download=2; total=3; expire=4"}};
    ASSERT_TRUE(upsert(url));
    stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].id, row.id);
    // With no title the name falls back to sub, the last path segment of the URL.
    EXPECT_EQ(stored[0].name, u"sub");
    // An absent interval header clears the stored interval instead of keeping the old six hours.
    EXPECT_EQ(stored[0].updateInterval, std::nullopt);
    EXPECT_EQ(stored[0].total, 3);
}

TEST_F(ProfileRepositoryTest, ConfigurationJsonAndHeaderLinesInTheContent)
{
    server.answers[u"/config"_qs] =
        Answer{200,
               {{"content-disposition", "attachment; filename*=UTF-8''Work%20Config.json"}},
               R"({"outbounds":[{"type":"vless","tag":"json-node","server":"10.0.0.9","server_port":443}]})"};
    server.answers[u"/lines"_qs] =
        Answer{200, {}, "#profile-title: Lines\n//profile-update-interval: 5\n#keep-top: 7\n" + links(2)};

    ASSERT_TRUE(upsert(server.url(u"/config"_qs)));
    ASSERT_TRUE(upsert(server.url(u"/lines"_qs)));
    const auto stored = rows();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].name, u"Lines");
    EXPECT_EQ(stored[0].updateInterval, std::chrono::microseconds(5h));
    // The profile added last becomes active, and the earlier one loses the flag.
    EXPECT_TRUE(stored[0].active);
    EXPECT_EQ(stored[1].name, u"Work Config.json");
    EXPECT_FALSE(stored[1].active);
    // The JSON body itself is written as the configuration, keeping its json-node outbound.
    EXPECT_TRUE(finalFile(stored[1].id).contains("json-node"));
    // The keep-top header line reached the core with the profile's override.
    EXPECT_TRUE(options->sent.last().contains(u"\"keep-top\":7"));
    EXPECT_EQ(configFiles().size(), 2);
}

TEST_F(ProfileRepositoryTest, NotFoundIsNotRetriedAndStoresNothing)
{
    int retries = 0;
    // The callback counts retries; a 404 must never trigger one.
    const auto result = upsert(server.url(u"/gone"_qs), nullptr, [&](const ProfileFailure &, int, int) { ++retries; });
    ASSERT_FALSE(result);
    const auto *download = result.error().as<ProfileFailure::Download>();
    ASSERT_NE(download, nullptr) << result.error().toString().toStdString();
    EXPECT_EQ(download->problem, DownloadProblem::notFound);
    EXPECT_EQ(download->statusCode, 404);
    // The detail joins both routes: the core's HTTP 404 first, then the HTTP client's message.
    EXPECT_TRUE(download->detail.startsWith(u"core: HTTP 404\napp: "_qs)) << download->detail.toStdString();
    EXPECT_EQ(retries, 0);
    EXPECT_EQ(server.count(u"/gone"_qs), 2); // the core, then the HTTP client
    // Nothing is stored, neither a row nor a file in configs.
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(configFiles().isEmpty());
}

TEST_F(ProfileRepositoryTest, BadBodiesStoreNothing)
{
    struct Case {
        QString path;
        QByteArray body;
        bool rejectedByCore;
    };
    const Case cases[] = {
        {u"/binary"_qs, QByteArray("\xff\xfe\x00\x01\x80garbage", 12), false},
        {u"/not-base64"_qs, "@@@ not base64 and no links @@@", true},
    };
    for (const Case &c : cases) {
        server.answers[c.path] = Answer{200, {}, c.body};
        const auto result = upsert(server.url(c.path));
        ASSERT_FALSE(result) << c.path.toStdString();
        // Binary content is refused before validation as Unexpected; readable text without links
        // reaches the core's Parse and comes back as InvalidConfig.
        if (c.rejectedByCore)
            EXPECT_NE(result.error().as<ProfileFailure::InvalidConfig>(), nullptr) << result.error().toString().toStdString();
        else
            EXPECT_NE(result.error().as<ProfileFailure::Unexpected>(), nullptr) << result.error().toString().toStdString();
        EXPECT_TRUE(rows().empty());
        EXPECT_TRUE(configFiles().isEmpty());
    }

    // A file name with a path only names the profile; the files stay in the profile folder.
    server.answers[u"/named"_qs] =
        Answer{200, {{"Content-Disposition", "attachment; filename=\"../../escape.txt\""}}, links(1)};
    ASSERT_TRUE(upsert(server.url(u"/named"_qs)));
    const auto stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    // The header's file name becomes the display name unchanged, path included.
    EXPECT_EQ(stored[0].name, u"../../escape.txt");
    EXPECT_EQ(configFiles(), QStringList{stored[0].id + u".json"_qs});
    // The configuration file is named by id, so nothing was written outside configs.
    EXPECT_FALSE(QFile::exists(dir.filePath(u"escape.txt"_qs)));
}

TEST_F(ProfileRepositoryTest, UnreachableCoreLeavesTheDownloadToTheHttpClient)
{
    // The static runs logStart once per test process, and each run of this test then clears the
    // ring so only its own records are counted.
    static const bool logging = (logStart(), true);
    ASSERT_TRUE(logging);
    logRing().clear();
    // This parser's core fetch always fails, so every download here goes through the HTTP client.
    ProfileParser alone(http, [](QString, QString, std::shared_ptr<CancelToken>) -> QCoro::Task<CoreFetchResult> {
        co_return CoreFetchResult{std::unexpected(QStringLiteral("not reachable"))};
    });
    server.answers[u"/sub"_qs] = Answer{200, {{"Profile-Title", "Direct"}}, links(1)};
    const QString file = dir.filePath(u"sub.txt"_qs);
    // The token value in the query lets the checks below look for it in details and logs.
    const auto fetched = run(alone.downloadProfile(server.url(u"/sub?token=s3cret"_qs), file, nullptr, nullptr));
    ASSERT_TRUE(fetched) << fetched.error().toString().toStdString();
    // The Profile-Title header is found in the map under its lower-case name.
    EXPECT_EQ(fetched->map.value("profile-title", ""), "Direct");
    EXPECT_EQ(test::readFile(file), links(1));

    const auto gone = run(alone.downloadProfile(server.url(u"/gone?token=s3cret"_qs), file, nullptr, nullptr));
    ASSERT_FALSE(gone);
    const auto *download = gone.error().as<ProfileFailure::Download>();
    ASSERT_NE(download, nullptr) << gone.error().toString().toStdString();
    EXPECT_EQ(download->problem, DownloadProblem::notFound);
    // The core's failure shows as unavailable ahead of the HTTP client's message, and the token is
    // left out of the detail.
    EXPECT_TRUE(download->detail.startsWith(u"core: unavailable\napp: "_qs)) << download->detail.toStdString();
    EXPECT_FALSE(download->detail.contains(u"s3cret"));
    // Log lines name the subscription only by scheme and host.
    int failures = 0;
    for (const LogRecord &r : logRing().records()) {
        // Adding the bool counts matching lines; the successful download logs no failure and the
        // 404 logs exactly one.
        failures += r.message.startsWith(u"profile download failed: notFound");
        EXPECT_FALSE(r.message.contains(u"s3cret") || r.error.value_or(QString()).contains(u"s3cret"))
            << r.message.toStdString();
    }
    EXPECT_EQ(failures, 1);
}

TEST_F(ProfileRepositoryTest, ActivationStaysWhenTheDownloadThenFails)
{
    server.answers[u"/a"_qs] = Answer{200, {{"profile-title", "A"}}, links(1)};
    server.answers[u"/b"_qs] = Answer{200, {{"profile-title", "B"}}, links(2)};
    ASSERT_TRUE(upsert(server.url(u"/a"_qs)));
    ASSERT_TRUE(upsert(server.url(u"/b"_qs)));
    const auto named = [](const std::vector<ProfileEntry> &list, const char *name) {
        const auto it = std::find_if(list.begin(), list.end(), [&](const ProfileEntry &r) { return r.name == name; });
        return it == list.end() ? ProfileEntry{} : *it;
    };
    const ProfileEntry before = named(rows(), "A");
    ASSERT_FALSE(before.id.isEmpty());
    // B was added last, so A starts inactive.
    EXPECT_FALSE(before.active);

    // Without an answer, /a fails the way the unknown /gone path does in NotFoundIsNotRetried.
    server.answers.erase(u"/a"_qs);
    // The fourth argument is true here, and the assertions below show A activated even though its
    // download fails.
    const auto result = run(repo->upsertRemote(server.url(u"/a"_qs), std::nullopt, nullptr, true, nullptr));
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().as<ProfileFailure::Download>(), nullptr);
    const auto after = rows();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_TRUE(named(after, "A").active);
    EXPECT_FALSE(named(after, "B").active);
    // The failed download leaves A's update time and both configuration files as they were.
    EXPECT_EQ(named(after, "A").lastUpdate, before.lastUpdate);
    EXPECT_EQ(configFiles().size(), 2);
}

TEST_F(ProfileRepositoryTest, TimeoutIsRetriedOnceAfterAPause)
{
    // hang keeps the request open, so each route ends by time-out.
    server.answers[u"/slow"_qs] = Answer{.headers = {}, .body = {}, .hang = true};
    std::vector<std::pair<int, int>> retries;
    QElapsedTimer clock;
    clock.start();
    const auto result = upsert(server.url(u"/slow"_qs), nullptr, [&](const ProfileFailure &failure, int next, int of) {
        EXPECT_NE(failure.as<ProfileFailure::Download>(), nullptr);
        retries.emplace_back(next, of);
    });
    ASSERT_FALSE(result);
    const auto *download = result.error().as<ProfileFailure::Download>();
    ASSERT_NE(download, nullptr) << result.error().toString().toStdString();
    EXPECT_EQ(download->problem, DownloadProblem::timeout);
    // Exactly one retry callback, reporting attempt two of two.
    EXPECT_EQ(retries, (std::vector<std::pair<int, int>>{{2, 2}}));
    EXPECT_EQ(server.count(u"/slow"_qs), 4); // two attempts, each over both routes
    // A lower bound on the total time, which covers both attempts and the pause between them.
    EXPECT_GE(clock.elapsed(), 1000);
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(configFiles().isEmpty());
}

TEST_F(ProfileRepositoryTest, CancelStopsTheDownload)
{
    server.answers[u"/slow"_qs] = Answer{.headers = {}, .body = {}, .hang = true};
    auto token = CancelToken::create();
    // The token is the timer's context object, and the lambda's copy keeps it alive until the
    // timer fires at 200 ms.
    QTimer::singleShot(200ms, token.get(), [token] { token->cancel(); });
    QElapsedTimer clock;
    clock.start();
    const auto result = upsert(server.url(u"/slow"_qs), token);
    ASSERT_FALSE(result);
    const auto *cancel = result.error().as<ProfileFailure::CancelByUser>();
    ASSERT_NE(cancel, nullptr) << result.error().toString().toStdString();
    EXPECT_EQ(cancel->message, u"HTTP request for getting profile content canceled by user.");
    // 450 ms is below the core fetch's 500 ms cap, so the cancel, not a time-out, ended the
    // request.
    EXPECT_LT(clock.elapsed(), 450); // before the core's own time-out
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(configFiles().isEmpty());
}

TEST_F(ProfileRepositoryTest, InnerLinksExpandInPlaceAndNeverReachLocalAddresses)
{
    QHostAddress outside;
    // Keeps the last IPv4 address that is neither loopback nor link-local. Links to it are
    // followed, while the link to the loopback server is not.
    for (const QHostAddress &a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback() && !a.isLinkLocal())
            outside = a;
    if (outside.isNull())
        GTEST_SKIP() << "no address outside loopback to serve inner links from";
    test::SubscriptionServer remote(outside);
    ASSERT_TRUE(remote.listening());
    // Spaces around this inner body are trimmed when it is spliced in, as the startsWith check
    // below shows.
    remote.answers[u"/one"_qs] = Answer{200, {}, "  " + links(2, "one") + "  "};
    remote.answers[u"/two"_qs] = Answer{200, {}, links(1, "two")};
    server.answers[u"/secret"_qs] = Answer{200, {}, links(1, "secret")};
    // In order: one own link, two inner links that answer, one that has no answer, one on loopback
    // and one more that answers.
    const QByteArray body = "vless://00000000-0000-4000-8000-000000000001@10.0.0.1:443#own\n" +
                            remote.url(u"/one"_qs).toUtf8() + "\n" + remote.url(u"/missing"_qs).toUtf8() + "\n" +
                            server.url(u"/secret"_qs).toUtf8() + "\n" + remote.url(u"/two"_qs).toUtf8();
    server.answers[u"/list"_qs] = Answer{200, {}, body.toBase64()};

    // The parser's own expansion shows the lines in place.
    const QString tmp = dir.filePath(u"expand.txt"_qs);
    test::writeFile(tmp, body.toBase64());
    ASSERT_TRUE(run(parser->expandLinksInFile(tmp, nullptr)));
    const QStringList lines = QString::fromUtf8(test::readFile(tmp)).split(u'\n');
    // Six lines: own, then one0 and one1 from the first inner link, then an empty line each for
    // the missing link and the loopback link, then two0.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_TRUE(lines[0].endsWith(u"#own"));
    EXPECT_TRUE(lines[1].startsWith(u"vless://") && lines[1].endsWith(u"#one0")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(u"#one1"));
    EXPECT_EQ(lines[3], u"");
    EXPECT_EQ(lines[4], u"");
    EXPECT_TRUE(lines[5].endsWith(u"#two0"));
    EXPECT_EQ(server.count(u"/secret"_qs), 0);

    ASSERT_TRUE(upsert(server.url(u"/list"_qs)));
    const auto stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    const auto config = nlohmann::json::parse(finalFile(stored[0].id).toStdString());
    EXPECT_EQ(config["outbounds"].size(), 4u); // own, one0, one1, two0
    EXPECT_EQ(server.count(u"/secret"_qs), 0);

    // Without inner links a Base64 body stays as it came.
    const QString plain = dir.filePath(u"plain.txt"_qs);
    test::writeFile(plain, links(2).toBase64());
    ASSERT_TRUE(run(parser->expandLinksInFile(plain, nullptr)));
    EXPECT_EQ(test::readFile(plain), links(2).toBase64());
}

TEST_F(ProfileRepositoryTest, LocalProfilesEditsPinsAndDeletion)
{
    const auto rejected = run(repo->addLocal(u"{ not json"_qs, std::nullopt));
    ASSERT_FALSE(rejected);
    const auto *unexpected = rejected.error().as<ProfileFailure::Unexpected>();
    ASSERT_NE(unexpected, nullptr);
    // The Unexpected failure wraps an inner error, which holds the ProfileFailure naming the
    // invalid configuration.
    ASSERT_TRUE(unexpected->error);
    const auto *inner = unexpected->error->as<ProfileFailure>();
    ASSERT_NE(inner, nullptr) << unexpected->error->toString().toStdString();
    EXPECT_NE(inner->as<ProfileFailure::InvalidConfig>(), nullptr);
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(configFiles().isEmpty());

    // The fragment DE%20Node0 is percent-decoded into the name DE Node0.
    const auto first = run(repo->addLocal(QString::fromUtf8(links(1, "DE%20Node")), std::nullopt));
    ASSERT_TRUE(first) << first.error().toString().toStdString();
    const auto second = run(repo->addLocal(QString::fromUtf8(links(2, "x")), std::nullopt));
    ASSERT_TRUE(second);
    auto stored = rows();
    ASSERT_EQ(stored.size(), 2u);
    // The newest local profile is the active one and lists first.
    EXPECT_EQ(stored[0].id, *second);
    EXPECT_TRUE(stored[0].active);
    EXPECT_EQ(stored[1].name, u"DE Node0");
    EXPECT_EQ(stored[1].type, ProfileType::local);
    EXPECT_FALSE(stored[1].active);

    // Edited content replaces the configuration; a remote profile of that id does not exist.
    const auto profile = run(repo->getById(*first));
    ASSERT_TRUE(profile && *profile);
    // offlineUpdate rewrites the stored configuration from new content, here three links.
    ASSERT_TRUE(run(repo->offlineUpdate(**profile, QString::fromUtf8(links(3)))));
    EXPECT_EQ(nlohmann::json::parse(run(repo->getRawConfig(*first))->toStdString())["outbounds"].size(), 3u);
    RemoteProfileEntity impostor;
    impostor.id = *first;
    // The id matches but the entity is remote while the stored profile is local, so the update
    // fails as NotFound and writes no file.
    const auto mismatch = run(repo->offlineUpdate(ProfileEntity(impostor), u"x"_qs));
    ASSERT_FALSE(mismatch);
    EXPECT_NE(mismatch.error().as<ProfileFailure::NotFound>(), nullptr);
    EXPECT_EQ(configFiles().size(), 2);

    ASSERT_TRUE(run(repo->setPinned(*first, true)));
    // After pinning and activating, the first profile lists first.
    ASSERT_TRUE(run(repo->setAsActive(*first)));
    stored = rows();
    EXPECT_EQ(stored[0].id, *first);
    EXPECT_TRUE(stored[0].pinned && stored[0].active);
    EXPECT_FALSE(stored[1].active);

    // A configuration already gone still counts as deleted; the other profile becomes active.
    ASSERT_TRUE(QFile::remove(*paths->file(*first)));
    ASSERT_TRUE(run(repo->deleteById(*first, true)));
    stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].id, *second);
    EXPECT_TRUE(stored[0].active);
    // Its configuration can no longer be read once the profile is deleted.
    EXPECT_FALSE(run(repo->getRawConfig(*first)));
}

TEST_F(ProfileRepositoryTest, ValidationSendsTheRunningConnectionsOptionsBack)
{
    // A running connection's override, which validation should send again afterwards.
    options->running = QStringLiteral(R"({"keep-top":42})");
    ASSERT_TRUE(run(repo->addLocal(QString::fromUtf8(links(1)), std::nullopt)));
    ASSERT_EQ(options->sent.size(), 2);
    // The validation's own override comes first and the running one second; with nothing running,
    // only the first is sent.
    EXPECT_EQ(options->sent[0], u"{\"keep-top\":5,\"keep-top-quick\":true}");
    EXPECT_EQ(options->sent[1], *options->running);

    options->running.reset();
    options->sent.clear();
    ASSERT_TRUE(run(repo->addLocal(QString::fromUtf8(links(1)), std::nullopt)));
    EXPECT_EQ(options->sent.size(), 1);
}

TEST_F(ProfileRepositoryTest, TenThousandLinksKeepTheEventLoopResponsive)
{
    server.answers[u"/big"_qs] = Answer{200, {{"profile-title", "Big"}}, links(10000).toBase64()};
    // The detector measures how long the event loop stays busy at a stretch while the upsert runs.
    test::LoopGapDetector loop;
    loop.start();
    const auto result = upsert(server.url(u"/big"_qs));
    loop.stop();
    ASSERT_TRUE(result) << result.error().toString().toStdString();
    // Parsing and writing 10000 links must yield often enough that no busy stretch exceeds 50 ms.
    EXPECT_LT(loop.longestBusyMs(), 50) << "the event loop was kept busy for " << loop.longestBusyMs() << " ms";
    std::cout << "[ loop     ] longest gap " << loop.longestGapMs() << " ms, longest busy stretch "
              << loop.longestBusyMs() << " ms\n";
    const auto stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].name, u"Big");
    EXPECT_EQ(nlohmann::json::parse(finalFile(stored[0].id).toStdString())["outbounds"].size(), 10000u);
}

TEST_F(ProfileRepositoryTest, PastedLinksKeepTheEventLoopResponsive)
{
    // The text as it was pasted: a titled Base64 subscription. The core's answer to the validation
    // carries the whole configuration and gRPC takes at most 4 MiB of it, so this stays at the size
    // the remote case checks; bench/profile_bench goes on to 100,000 links without the core.
    const QString content = QString::fromLatin1(("#profile-title: Pasted\n" + links(10000)).toBase64());
    test::LoopGapDetector loop;
    loop.start();
    const auto added = run(repo->addLocal(content, std::nullopt));
    loop.stop();
    ASSERT_TRUE(added) << added.error().toString().toStdString();
    EXPECT_LT(loop.longestBusyMs(), 50) << "the event loop was kept busy for " << loop.longestBusyMs() << " ms";
    std::cout << "[ loop     ] longest gap " << loop.longestGapMs() << " ms, longest busy stretch "
              << loop.longestBusyMs() << " ms\n";
    const auto stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].name, u"Pasted");
}

} // namespace
} // namespace wendrake
