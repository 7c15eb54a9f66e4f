/*
 * Shared setup for the update tests. It provides a fixed record of the running app, builders for
 * release JSON with or without a checkable setup asset, and an installer launcher that records
 * instead of running. UpdateWorld owns a temporary folder, a loopback server, a preference store
 * and a provider container. start opens the store and builds the container, and build may be
 * called again to change the app record or install kind, each time wiring the providers the
 * updater reads to these objects. AppUpdateFixture calls start before each test and drops the
 * container afterwards.
 */
#pragma once

#include "core/app_info/app_info.h"
#include "core/directories/app_directories.h"
#include "core/http_client/http_client_provider.h"
#include "core/preferences/preferences_store.h"
#include "features/app_update/data/app_update_repository.h"
#include "features/app_update/model/install_kind.h"
#include "features/app_update/notifier/app_update_notifier.h"
#include "features/app_update/notifier/app_updater.h"
#include "support/subscription_server.h"
#include "support/test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace wendrake::test {

using namespace std::chrono_literals;

// A prod Linux record whose version and release each test picks; remote tags are compared against
// this version.
inline AppInfoEntity runningApp(QString version, Release release = Release::general)
{
    return AppInfoEntity{.name = "Wendrake",
                         .version = std::move(version),
                         .buildNumber = "7",
                         .release = release,
                         .operatingSystem = "linux",
                         .operatingSystemVersion = "6",
                         .environment = Environment::prod};
}

// A release object as the code-hosting service writes it.
inline nlohmann::json releaseJson(const char *tag, nlohmann::json extra = nlohmann::json::object())
{
    // The default release is published, not a draft or prerelease, and has no assets. Its page URL
    // ends in the trimmed, percent-encoded tag, e.g. "1.5.0" gives ".../releases/1.5.0".
    nlohmann::json r{{"tag_name", tag},
                     {"draft", false},
                     {"prerelease", false},
                     {"html_url", "https://example.org/releases/" + QUrl::toPercentEncoding(QString::fromUtf8(tag).trimmed()).toStdString()},
                     {"published_at", "2026-05-01T10:00:00Z"},
                     {"body", "## Changelog\n- faster start\n"},
                     {"assets", nlohmann::json::array()}};
    // Each top-level key of extra replaces the default wholesale, so passing "assets" swaps the
    // whole list rather than merging into it.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        r[it.key()] = it.value();
    return r;
}

inline nlohmann::json arrayOf(std::initializer_list<nlohmann::json> list)
{
    // Starting from an explicit array keeps an empty or one-element list an array when dumped.
    nlohmann::json out = nlohmann::json::array();
    for (const auto &j : list)
        out.push_back(j);
    return out;
}

inline QString sha256Of(const QByteArray &bytes)
{
    // Lowercase hex of the SHA-256, 64 characters, the form used after the "sha256:" prefix in
    // asset digests.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Remembers what it was asked to start and the bytes of the file at that moment; runs nothing.
class RecordingInstaller final : public InstallerLauncher {
public:
    QStringList started;
    QList<QByteArray> contents;
    // Records the path and the file's bytes at the moment of the call, so tests can check what
    // would have been run. An unreadable file is recorded as empty bytes, and the call always
    // reports success.
    std::expected<void, QString> startDetached(const QString &path) override
    {
        started << path;
        QFile f(path);
        contents << (f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
        return {};
    }
};

// A preference store, an HTTP client with short limits, the release list on a loopback origin,
// a clock the test moves, a private updates folder and a recording installer.
struct UpdateWorld {
    void start()
    {
        // The store file lives in the temporary folder and outlives every container, so values
        // written through one container are read by the next.
        auto opened = PreferencesStore::open(dir.filePath(QStringLiteral("preferences.json")));
        ASSERT_TRUE(opened);
        store = std::make_unique<PreferencesStore>(*opened);
        ASSERT_TRUE(server.listening());
        build(runningApp(QStringLiteral("1.4.0")));
    }

    // A fresh container; `kind` none keeps the real detection.
    void build(AppInfoEntity info, std::optional<InstallKind> kind = InstallKind::windowsSetup)
    {
        // The old container is destroyed before the new one exists, so nothing cached in it
        // carries over.
        container.reset();
        std::vector<Override> overrides{
            sharedPreferencesProvider.overrideWithValue(*store),
            appInfoProvider.overrideWithValue(info),
            appDirectoriesProvider.overrideWithValue(Directories{QDir(dir.path()), QDir::temp(), QDir(dir.path())}),
            httpClientProvider.overrideWith([](Ref &) {
                HttpClientSettings settings;
                // A short timeout and three 10 ms retry delays keep failing and stalling downloads
                // quick.
                settings.timeout = 600ms;
                settings.retryDelays = {10ms, 10ms, 10ms};
                return std::make_shared<AppHttpClient>(QStringLiteral("WendrakeTest/1"), settings);
            }),
            appUpdateReleasesUrlProvider.overrideWithValue(QUrl(server.url(QStringLiteral("/releases")))),
            appUpdateClockProvider.overrideWith([this](Ref &) { return std::function<qint64()>([this] { return now; }); }),
            updatesFolderProvider.overrideWithValue(updatesFolder()),
            installerLauncherProvider.overrideWith(
                [this](Ref &) -> std::shared_ptr<InstallerLauncher> { return installer; }),
            updaterQuitProvider.overrideWith([this](Ref &) {
                // The quit hook only counts calls, so the test process keeps running.
                return std::function<QCoro::Task<void>()>([this]() -> QCoro::Task<void> {
                    ++quits;
                    co_return;
                });
            }),
        };
        // With no kind given, the real install-kind detection decides from the record's release.
        if (kind)
            overrides.push_back(installKindProvider.overrideWithValue(*kind));
        container = std::make_unique<ProviderContainer>(std::move(overrides));
    }

    // A data/updates subfolder of the temporary folder that does not exist until something creates
    // it.
    QString updatesFolder() const { return dir.filePath(QStringLiteral("data/updates")); }
    QString setupFile() const { return QDir(updatesFolder()).filePath(QStringLiteral("Wendrake-Windows-Setup-x64.exe")); }

    // A braced list is the document's array (a one-element brace list would be its element alone).
    void serveReleases(std::initializer_list<nlohmann::json> list) { serveReleases(arrayOf(list)); }
    // Replaces the /releases answer with status 200 and the dumped list as its body.
    void serveReleases(const nlohmann::json &list) { server.answers[QStringLiteral("/releases")] = Answer{200, {}, QByteArray::fromStdString(list.dump())}; }

    // A release whose setup asset is `bytes`, served at /setup.exe.
    nlohmann::json setupRelease(const QByteArray &bytes, const char *tag = "1.5.0")
    {
        // Size and digest are computed from the same bytes the server sends, so the download
        // checks pass unless a test edits the returned JSON.
        server.answers[QStringLiteral("/setup.exe")] = Answer{200, {}, bytes};
        return releaseJson(tag, {{"assets",
                                  {{{"name", "Wendrake-Windows-Setup-x64.exe"},
                                    {"browser_download_url", server.url(QStringLiteral("/setup.exe")).toStdString()},
                                    {"size", bytes.size()},
                                    {"digest", ("sha256:" + sha256Of(bytes)).toStdString()}}}}});
    }

    QTemporaryDir dir;
    SubscriptionServer server;
    std::unique_ptr<PreferencesStore> store;
    std::unique_ptr<ProviderContainer> container;
    // The value the clock reports until a test changes it.
    qint64 now = 1'780'000'000'000;
    std::shared_ptr<RecordingInstaller> installer = std::make_shared<RecordingInstaller>();
    // Counts calls to the quit hook.
    int quits = 0;
};

class AppUpdateFixture : public ::testing::Test, protected UpdateWorld {
protected:
    void SetUp() override { start(); }
    void TearDown() override { container.reset(); }
};

} // namespace wendrake::test
