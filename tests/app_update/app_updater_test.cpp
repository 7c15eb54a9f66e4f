// The self-update with the Windows install kind on a loopback origin: progress, length and digest
// checks, reuse, cancel, the private folder and the check right before the start. The installer
// is a recorder; nothing downloaded is ever run.
#include "app_update_fixture.h"
#include "features/app_update/data/github_release_parser.h"
#include "features/app_update/notifier/update_files.h"

#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace wendrake;
using namespace wendrake::test;

namespace {

// Deterministic bytes where byte i is (i*31+7) mod 256, e.g. byte 0 is 7 and byte 1 is 38, so
// halves and slices of the buffer differ.
QByteArray setupBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + 7) & 0xff);
    return bytes;
}

class Updater : public AppUpdateFixture {
protected:
    // Reads from the current container, so after build a fresh updater is returned.
    std::shared_ptr<AppUpdater> updater() { return container->read(appUpdaterProvider); }
    // Dereferences the parse result, so the test release must parse.
    RemoteVersionEntity parsed(const nlohmann::json &release) { return *GithubReleaseParser::parse(release); }

    // Every state the updater passed through during `update`.
    bool update(const RemoteVersionEntity &release)
    {
        // Records each state emitted while the update runs; the lambda holds the updater alive.
        // The connection is removed afterwards so later calls do not append. The returned flag is
        // the updater's own answer to the request.
        auto u = updater();
        auto connection = QObject::connect(u.get(), &Notifier::stateChanged, [this, u] { states.push_back(u->state()); });
        const bool handled = run(u->update(release));
        QObject::disconnect(connection);
        return handled;
    }
    QString failure() const
    {
        // With nothing recorded the updater counts as idle, giving an empty failure text.
        const AppUpdaterState &last = states.empty() ? AppUpdaterState::idle() : states.back();
        return last.error() ? last.error()->toString() : QString();
    }
    // Number of requests the server received for the setup asset.
    int assetRequests() { return server.count(QStringLiteral("/setup.exe")); }
    void expectNothingStarted()
    {
        EXPECT_TRUE(installer->started.isEmpty());
        EXPECT_EQ(quits, 0);
    }

    std::vector<AppUpdaterState> states;
};

} // namespace

TEST_F(Updater, DownloadsChecksStartsAndQuits)
{
    const QByteArray bytes = setupBytes(3 * 1024 * 1024);
    const auto release = parsed(setupRelease(bytes));
    // Half now, half a moment later: progress shows between them.
    server.answers[QStringLiteral("/setup.exe")] = Answer{200, {}, bytes.left(bytes.size() / 2), false, bytes.size(), false,
                                                          false, bytes.mid(bytes.size() / 2)};
    // The body arrives in two parts while the release still announces the full 3 MiB, so fractions
    // can be reported between them.
    ASSERT_TRUE(update(release));
    // One start only, of the setup file in the updates folder, holding exactly the published bytes
    // at that moment, followed by one quit.
    ASSERT_EQ(installer->started, QStringList{setupFile()});
    EXPECT_EQ(installer->contents.value(0), bytes);
    EXPECT_EQ(quits, 1);
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states.front(), AppUpdaterState::downloading());
    EXPECT_EQ(states.back(), AppUpdaterState::installing());
    // Fractions seen while downloading must never fall and must end at exactly 1.0.
    double last = 0;
    int fractions = 0;
    for (const auto &s : states) {
        if (s.kind() != AppUpdaterState::Kind::downloading || !s.progress())
            continue;
        EXPECT_GE(*s.progress(), last);
        last = *s.progress();
        ++fractions;
    }
    EXPECT_GE(fractions, 1);
    EXPECT_DOUBLE_EQ(last, 1.0);
    // The saved installer must not be readable by group or others.
    EXPECT_EQ(QFileInfo(setupFile()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
}

TEST_F(Updater, ProgressWithoutATotal)
{
    struct Case {
        bool assetSize;
        bool expectFractions;
    };
    // Each round removes the earlier file and gets a fresh updater, and the server sends no
    // length. With the asset size zeroed there is no total, so no fraction may appear. With the
    // size in the release, fractions appear anyway, and both rounds still reach installing.
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        states.clear();
        QFile::remove(setupFile());
        const QByteArray bytes = setupBytes(1024 * 1024);
        auto json = setupRelease(bytes);
        server.answers[QStringLiteral("/setup.exe")].noLength = true;
        if (!c.assetSize)
            json["assets"][0]["size"] = 0;
        build(runningApp(QStringLiteral("1.4.0")));
        ASSERT_TRUE(update(parsed(json)));
        bool anyFraction = false;
        for (const auto &s : states)
            if (s.kind() == AppUpdaterState::Kind::downloading && s.progress())
                anyFraction = true;
        EXPECT_EQ(anyFraction, c.expectFractions) << c.assetSize;
        EXPECT_EQ(states.back(), AppUpdaterState::installing()) << failure().toStdString();
    }
}

TEST_F(Updater, WrongLengthOrDigestLeavesNothingBehind)
{
    // The server sends 200000 bytes. In the first case the release claims 200010, so the length
    // check fails. In the second the digest is of other bytes, so the hash check fails. Either way
    // the file is removed and nothing is started.
    const QByteArray bytes = setupBytes(200000);
    struct Case {
        const char *what;
        std::function<void(nlohmann::json &)> change;
        const char *message;
    };
    const Case cases[] = {
        {"longer asset", [](nlohmann::json &j) { j["assets"][0]["size"] = 200010; },
         "Wendrake-Windows-Setup-x64.exe: got 200000 of 200010 bytes"},
        {"altered on the server",
         [](nlohmann::json &j) { j["assets"][0]["digest"] = ("sha256:" + sha256Of("other")).toStdString(); },
         "Wendrake-Windows-Setup-x64.exe: SHA-256 verification failed; the update was not installed."},
    };
    for (const Case &c : cases) {
        states.clear();
        auto json = setupRelease(bytes);
        c.change(json);
        ASSERT_TRUE(update(parsed(json))) << c.what;
        EXPECT_EQ(states.back().kind(), AppUpdaterState::Kind::failed) << c.what;
        EXPECT_EQ(failure(), QString::fromLatin1(c.message)) << c.what;
        EXPECT_FALSE(QFileInfo::exists(setupFile())) << c.what;
        expectNothingStarted();
    }
    // Each case downloads once, so two requests in all.
    EXPECT_EQ(assetRequests(), 2);
}

TEST_F(Updater, UnsoundReleasesAreNotDownloaded)
{
    const QByteArray bytes = setupBytes(1000);
    const QString hex = sha256Of(bytes);
    struct Case {
        nlohmann::json digest;
        qint64 size;
        const char *message;
    };
    // The digest cases are missing, an upper-case prefix, 63 hex characters, a non-hex last
    // character and a trailing newline, and all are rejected. The sizes -1 and 5 GiB (5*1024^3 =
    // 5368709120) are rejected as impossible, in each case before any download.
    const char *noDigest = "Wendrake-Windows-Setup-x64.exe: the release has no valid SHA-256 digest; the update was not downloaded.";
    const Case cases[] = {
        {nullptr, 1000, noDigest},
        {("SHA256:" + hex).toStdString(), 1000, noDigest},
        {("sha256:" + hex.left(63)).toStdString(), 1000, noDigest},
        {("sha256:" + hex.left(63) + "g").toStdString(), 1000, noDigest},
        {("sha256:" + hex + "\n").toStdString(), 1000, noDigest},
        {("sha256:" + hex).toStdString(), -1,
         "Wendrake-Windows-Setup-x64.exe: the release gives an impossible size of -1 bytes; the update was not downloaded."},
        {("sha256:" + hex).toStdString(), 5LL * 1024 * 1024 * 1024,
         "Wendrake-Windows-Setup-x64.exe: the release gives an impossible size of 5368709120 bytes; the update was not "
         "downloaded."},
    };
    for (const Case &c : cases) {
        states.clear();
        auto json = setupRelease(bytes);
        json["assets"][0]["digest"] = c.digest;
        json["assets"][0]["size"] = c.size;
        ASSERT_TRUE(update(parsed(json)));
        EXPECT_EQ(failure(), QString::fromLatin1(c.message)) << c.digest.dump();
    }
    // No case reaches the server.
    EXPECT_EQ(assetRequests(), 0);
    expectNothingStarted();
}

TEST_F(Updater, AValidEarlierDownloadIsReusedAfterTheSameCheck)
{
    const QByteArray bytes = setupBytes(50000);
    const auto release = parsed(setupRelease(bytes));
    // The folder and file are created private, with bytes matching the release. The updater then
    // reuses the file without a request, going straight from downloading to installing.
    ASSERT_TRUE(ensureOwnFolder(updatesFolder()));
    writeFile(setupFile(), bytes);
    ASSERT_TRUE(QFile::setPermissions(setupFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    ASSERT_TRUE(update(release));
    EXPECT_EQ(assetRequests(), 0);
    EXPECT_EQ(states, (std::vector{AppUpdaterState::downloading(), AppUpdaterState::installing()}));
    EXPECT_EQ(installer->contents.value(0), bytes);

    // A different file there is replaced by a fresh download.
    writeFile(setupFile(), "stale");
    states.clear();
    // build gives a fresh updater. The mismatching file it finds forces exactly one new download,
    // whose bytes are then started.
    build(runningApp(QStringLiteral("1.4.0")));
    ASSERT_TRUE(update(release));
    EXPECT_EQ(assetRequests(), 1);
    EXPECT_EQ(installer->contents.value(1), bytes);
}

TEST_F(Updater, CancelGivesIdleAndASecondUpdateChangesNothing)
{
    const QByteArray bytes = setupBytes(4096);
    const auto release = parsed(setupRelease(bytes));
    // The body pieces total 1000 + 24 = 1024 of 4096 bytes before the stall, so progress stops at
    // 0.25.
    Answer stalled{200, {}, bytes.left(1000), false, bytes.size(), false, true, bytes.mid(1000, 24)};
    server.answers[QStringLiteral("/setup.exe")] = stalled;
    // A long idle limit: only the cancel ends this download.
    container = std::make_unique<ProviderContainer>(std::vector<Override>{
        sharedPreferencesProvider.overrideWithValue(*store),
        appInfoProvider.overrideWithValue(runningApp(QStringLiteral("1.4.0"))),
        httpClientProvider.overrideWith([](Ref &) {
            HttpClientSettings settings;
            settings.timeout = 30s;
            return std::make_shared<AppHttpClient>(QStringLiteral("WendrakeTest/1"), settings);
        }),
        updatesFolderProvider.overrideWithValue(updatesFolder()),
        installerLauncherProvider.overrideWith([this](Ref &) -> std::shared_ptr<InstallerLauncher> { return installer; }),
        installKindProvider.overrideWithValue(InstallKind::windowsSetup),
    });
    auto u = updater();
    bool done = false;
    bool handled = false;
    // Arguments are taken by value and results reported through pointers, so the first update
    // keeps running after the call returns; QCoro tasks start eagerly.
    auto first = [](std::shared_ptr<AppUpdater> u, RemoteVersionEntity r, bool *done, bool *handled) -> QCoro::Task<void> {
        *handled = co_await u->update(std::move(r));
        *done = true;
    };
    first(u, release, &done, &handled);
    ASSERT_TRUE(waitUntil([&] { return u->state().progress().has_value(); }))
        << u->state().name().toStdString() << " " << (u->state().error() ? u->state().error()->toString().toStdString() : "");
    const AppUpdaterState during = u->state();
    EXPECT_NEAR(*during.progress(), 0.25, 0.001);
    // A second update during the download returns handled at once and changes neither the state
    // nor the request count.
    EXPECT_TRUE(run(u->update(release)));
    EXPECT_EQ(u->state(), during);
    EXPECT_EQ(assetRequests(), 1);

    // Cancelling ends the first update, which still reports handled and leaves the updater idle.
    // No partial or hidden file stays in the folder.
    u->cancel();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(handled);
    EXPECT_EQ(u->state(), AppUpdaterState::idle());
    EXPECT_FALSE(QFileInfo::exists(setupFile()));
    EXPECT_TRUE(QDir(updatesFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    expectNothingStarted();
}

TEST_F(Updater, ServersThatBreakTheirWord)
{
    const QByteArray bytes = setupBytes(20000);
    struct Case {
        const char *what;
        Answer answer;
        const char *mentions;
    };
    // Fewer bytes than announced fails with an error naming the loopback host. A header of 19996
    // against the release's 20000 fails the length check. A stall ends at the client timeout, and
    // status 500 is named in the message. In each case the folder is left without files.
    const Case cases[] = {
        {"fewer bytes than announced", Answer{200, {}, bytes.left(15000), false, bytes.size()}, "127.0.0.1"},
        {"more bytes than announced", Answer{200, {}, bytes + "tail", false, bytes.size() - 4}, "got 19996 of 20000 bytes"},
        {"stalls", Answer{200, {}, bytes.left(100), false, bytes.size(), false, true}, "no answer"},
        {"error status", Answer{500, {}, "oops"}, "500"},
    };
    for (const Case &c : cases) {
        states.clear();
        const auto release = parsed(setupRelease(bytes));
        server.answers[QStringLiteral("/setup.exe")] = c.answer;
        ASSERT_TRUE(update(release)) << c.what;
        EXPECT_EQ(states.back().kind(), AppUpdaterState::Kind::failed) << c.what;
        EXPECT_TRUE(failure().contains(QString::fromLatin1(c.mentions))) << c.what << ": " << failure().toStdString();
        EXPECT_TRUE(QDir(updatesFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty()) << c.what;
    }
    expectNothingStarted();
}

TEST_F(Updater, AFolderThatIsNotOursIsRefused)
{
    const QByteArray bytes = setupBytes(1000);
    const auto release = parsed(setupRelease(bytes));
    // The parent is created first, so each check acts on the updates folder itself.
    QDir().mkpath(QFileInfo(updatesFolder()).path());

    // Open to others.
    ASSERT_TRUE(QDir().mkpath(updatesFolder()));
    // Mode 0755 gives group and others read and search access, so the folder is refused.
    ASSERT_EQ(::chmod(QFile::encodeName(updatesFolder()).constData(), 0755), 0);
    ASSERT_TRUE(update(release));
    EXPECT_TRUE(failure().contains(QStringLiteral("is open to other users"))) << failure().toStdString();

    // A link to somewhere else.
    ASSERT_TRUE(QDir(updatesFolder()).removeRecursively());
    QTemporaryDir elsewhere;
    // A symbolic link in place of the folder is refused as not a folder, even though its target is
    // a directory.
    ASSERT_TRUE(QFile::link(elsewhere.path(), updatesFolder()));
    states.clear();
    ASSERT_TRUE(update(release));
    EXPECT_TRUE(failure().contains(QStringLiteral("is not a folder"))) << failure().toStdString();
    QFile::remove(updatesFolder());

    // Another user's.
    if (geteuid() == 0) {
        ASSERT_TRUE(QDir().mkpath(updatesFolder()));
        ASSERT_EQ(::chmod(QFile::encodeName(updatesFolder()).constData(), 0700), 0);
        ASSERT_EQ(::chown(QFile::encodeName(updatesFolder()).constData(), 65534, 65534), 0);
        states.clear();
        ASSERT_TRUE(update(release));
        EXPECT_TRUE(failure().contains(QStringLiteral("belongs to another user"))) << failure().toStdString();
    }
    // Every refusal happens before any request.
    EXPECT_EQ(assetRequests(), 0);
    expectNothingStarted();
}

TEST_F(Updater, AFileChangedBeforeTheStartIsRefused)
{
    const QByteArray bytes = setupBytes(100000);
    const auto release = parsed(setupRelease(bytes));
    auto u = updater();
    // As the installer is about to start, someone puts another program in its place.
    QObject::connect(u.get(), &Notifier::stateChanged, [this, u] {
        // Fires on entering installing, before the launcher is called. The re-check of the file
        // catches the swap, deletes it and starts nothing.
        if (u->state().kind() == AppUpdaterState::Kind::installing)
            writeFile(setupFile(), "MZ not what was published");
    });
    ASSERT_TRUE(update(release));
    EXPECT_EQ(failure(), QStringLiteral("Wendrake-Windows-Setup-x64.exe: the file changed after it was checked; the "
                                        "installer was not started."));
    EXPECT_FALSE(QFileInfo::exists(setupFile()));
    expectNothingStarted();
}

TEST_F(Updater, OnThisPlatformTheReleasePageOpensInstead)
{
    const auto release = parsed(setupRelease(setupBytes(1000)));
    for (const Release kind : {Release::general, Release::microsoftStore}) {
        // With real detection on this Linux host, neither release yields the Windows setup kind.
        // update declines with false, leaving state, server and folder untouched; the last round,
        // microsoftStore, detects as store.
        build(runningApp(QStringLiteral("1.4.0"), kind), std::nullopt);
        EXPECT_NE(container->read(installKindProvider), InstallKind::windowsSetup);
        EXPECT_FALSE(update(release));
    }
    EXPECT_EQ(container->read(installKindProvider), InstallKind::store);
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(assetRequests(), 0);
    EXPECT_FALSE(QFileInfo::exists(updatesFolder()));
    expectNothingStarted();
}

TEST(InstallKinds, DetectionAndAssets)
{
    // Only store releases detect as store; the general one on this host is linuxOther.
    EXPECT_EQ(detectInstallKind(Release::general), InstallKind::linuxOther);
    for (const Release r : {Release::googlePlay, Release::appStore, Release::microsoftStore})
        EXPECT_EQ(detectInstallKind(r), InstallKind::store);
    RemoteVersionEntity release;
    for (const char *name : {"Wendrake-Windows-Setup-x64.exe", "Wendrake-Android-universal.apk", "Wendrake-Android-arm64.apk"})
        release.assets.push_back(ReleaseAsset{QString::fromLatin1(name), QStringLiteral("https://x"), 1, std::nullopt});
    EXPECT_EQ(assetIn(InstallKind::windowsSetup, release, {}, false)->name, "Wendrake-Windows-Setup-x64.exe");
    // For APKs an arm64-v8a ABI picks the arm64 build, while an ABI with no matching asset falls
    // back to the universal one.
    EXPECT_EQ(assetIn(InstallKind::androidApk, release, {QStringLiteral("arm64-v8a")}, false)->name,
              "Wendrake-Android-arm64.apk");
    EXPECT_EQ(assetIn(InstallKind::androidApk, release, {QStringLiteral("x86_64")}, false)->name,
              "Wendrake-Android-universal.apk");
    // Kinds that do not install themselves get no asset.
    for (const InstallKind k : {InstallKind::store, InstallKind::windowsPortable, InstallKind::linuxOther}) {
        EXPECT_FALSE(installsItself(k));
        EXPECT_FALSE(assetIn(k, release, {}, false));
    }
    // The text form is the type name, a dot and the enumerator.
    EXPECT_EQ(installKindText(InstallKind::linuxOther), "InstallKind.linuxOther");
}

