// The details notifier over the stand-in engine and a real SQLite file: what it offers for editing,
// what a save writes, and the saves that overlap with edits or with each other.
#include "../profile_actions/profile_actions_fixture.h"

#include "features/profile/details/profile_details_notifier.h"

#include <QFile>

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using test::run;
using test::waitUntil;

// A configuration with a group, two proxies (de-1, nl-2), a direct outbound and a route, so the
// tests can tell the reduced document apart from the full stored one.
const QString kLocal = QStringLiteral(R"({"log": {"level": "warn"},
  "outbounds": [
    {"type": "selector", "tag": "select", "outbounds": ["de-1", "nl-2"]},
    {"type": "vless", "tag": "de-1", "server": "10.0.0.1", "server_port": 443, "uuid": "00000000-0000-4000-8000-000000000001"},
    {"type": "direct", "tag": "direct"},
    {"type": "trojan", "tag": "nl-2", "server": "10.0.0.2", "server_port": 443, "password": "p"}
  ],
  "route": {"final": "select"}})");

class ProfileDetailsNotifierTest : public test::ProfileActionsFixture {
protected:
    // Stores the content as a local profile named "Mine". On failure the repository's error is
    // printed and an empty id is returned.
    QString addLocal(const QString &content = kLocal)
    {
        UserOverride user;
        user.name = QStringLiteral("Mine");
        const auto id = run(repository()->addLocal(content, user));
        EXPECT_TRUE(id.has_value()) << (id ? "" : id.error().toString().toStdString());
        return id ? *id : QString();
    }
    // Reads the configuration file the repository keeps for the id. An empty string means the file
    // could not be opened.
    QString storedFile(const QString &id) const
    {
        QFile file(QDir(dirPath()).filePath(QStringLiteral("configs/%1.json").arg(id)));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Overwrites the stored file directly, without the repository, so a test can give the notifier
    // content the core will not accept.
    void writeStored(const QString &id, const QByteArray &bytes) const
    {
        QFile file(QDir(dirPath()).filePath(QStringLiteral("configs/%1.json").arg(id)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // The notifier of a profile, kept while the test runs, once its configuration arrived.
    std::shared_ptr<ProfileDetailsNotifier> open(const QString &id)
    {
        // The listener held in keep keeps the provider alive after read returns. Without it the
        // notifier could be disposed before its configuration has loaded.
        const auto &provider = profileDetailsNotifierProvider(id);
        keep = container->listen(provider, [](const auto &, const auto &) {});
        auto notifier = container->read(provider);
        // The wait ends on an error, or once both the profile and its configuration have finished
        // loading, so callers can read config.value() directly.
        EXPECT_TRUE(waitUntil([&] {
            const auto &s = notifier->state();
            return s.hasError() || (s.hasValue() && !s.isLoading() && !s.value()->config.isLoading());
        }));
        return notifier;
    }
    // Dereferences the value, so it may only be called after a check that the state has a value.
    const ProfileDetailsState &state(const std::shared_ptr<ProfileDetailsNotifier> &n) { return *n->state().value(); }

    Subscription keep;
};

TEST_F(ProfileDetailsNotifierTest, OffersTheProxiesOfTheGeneratedConfiguration)
{
    const QString id = addLocal();
    const auto notifier = open(id);
    ASSERT_TRUE(notifier->state().hasValue());
    const ProfileDetailsState &s = state(notifier);
    EXPECT_FALSE(s.isDetailsChanged);
    EXPECT_FALSE(s.loadingState.isLoading());
    ASSERT_TRUE(s.config.value());
    EXPECT_TRUE(s.config.value()->isJson);
    const auto document = nlohmann::ordered_json::parse(s.config.value()->text.toStdString());
    ASSERT_EQ(document["outbounds"].size(), 2u);
    EXPECT_EQ(document["outbounds"][0]["tag"], "de-1");
    EXPECT_EQ(document["outbounds"][1]["tag"], "nl-2");
    EXPECT_EQ(document["endpoints"], nlohmann::ordered_json::array());

    // An id with no stored profile ends in a NotFound error instead of a value.
    const auto missing = open(QStringLiteral("5a6b2c1d-0e9f-4a3b-8c7d-000000000000"));
    ASSERT_TRUE(missing->state().hasError());
    EXPECT_TRUE(missing->state().error()->as<ProfileFailure::NotFound>());
}

TEST_F(ProfileDetailsNotifierTest, FallsBackToTheStoredTextWhenTheCoreCannotGenerate)
{
    const QString id = addLocal();
    // The core refuses a configuration without outbounds; the stored text is offered instead.
    writeStored(id, R"({"outbounds": [], "note": "kept"})");
    const auto json = open(id);
    ASSERT_TRUE(json->state().hasValue());
    EXPECT_TRUE(state(json).config.value()->isJson);
    EXPECT_EQ(state(json).config.value()->text, R"({"outbounds": [],"endpoints":[] })");
    // Drops the listener on the first notifier before the file is rewritten and opened again.
    keep = {};
    turn();

    writeStored(id, "[1, 2, 3]");
    const auto plain = open(id);
    ASSERT_TRUE(plain->state().hasValue());
    EXPECT_FALSE(state(plain).config.value()->isJson);
    // Stored text that is not an object is offered as plain text, unchanged.
    EXPECT_EQ(state(plain).config.value()->text, "[1, 2, 3]");
}

TEST_F(ProfileDetailsNotifierTest, SaveWritesTheEditedDocumentThroughTheCore)
{
    const QString id = addLocal();
    const auto notifier = open(id);
    notifier->setContent(QStringLiteral(R"({"outbounds": [
        {"type": "vless", "tag": "fr-3", "server": "10.0.0.3", "server_port": 443, "uuid": "00000000-0000-4000-8000-000000000003"}],
        "endpoints": []})"));
    EXPECT_TRUE(state(notifier).isDetailsChanged);
    // After save returns true, the stored file holds only the edited outbound, a "Profile updated"
    // toast is shown and no dialog is open.
    EXPECT_TRUE(run(notifier->save()));
    EXPECT_FALSE(state(notifier).loadingState.isLoading());
    const QString stored = storedFile(id);
    EXPECT_TRUE(stored.contains("fr-3")) << stored.toStdString();
    EXPECT_FALSE(stored.contains("de-1"));
    EXPECT_TRUE(shownToasts.contains("Profile updated"));
    EXPECT_EQ(host->dialogs(), 0);
}

TEST_F(ProfileDetailsNotifierTest, RenameOnlySaveKeepsTheStoredSections)
{
    const QString id = addLocal();
    const auto notifier = open(id);
    UserOverride user = *state(notifier).profile.userOverride();
    user.name = QStringLiteral("Renamed");
    notifier->setUserOverride(user);
    EXPECT_TRUE(run(notifier->save()));
    const QString stored = storedFile(id);
    // The reduced document would have dropped the group, the direct outbound and the route.
    EXPECT_TRUE(stored.contains("\"route\"")) << stored.toStdString();
    EXPECT_TRUE(stored.contains("\"select\""));
    EXPECT_TRUE(stored.contains("\"direct\""));
    const auto profile = run(repository()->getById(id));
    ASSERT_TRUE(profile && *profile);
    EXPECT_EQ((*profile)->userOverride()->name, "Renamed");
}

TEST_F(ProfileDetailsNotifierTest, AnEditDuringASaveSurvivesAndASecondSaveDoesNothing)
{
    const QString id = addLocal();
    const auto notifier = open(id);
    UserOverride user = *state(notifier).profile.userOverride();
    user.name = QStringLiteral("First");
    notifier->setUserOverride(user);
    // The first save is held unfinished, so everything that follows happens while it runs.
    auto first = notifier->save();
    EXPECT_TRUE(state(notifier).loadingState.isLoading());
    // A second save while one runs gives false at once.
    EXPECT_FALSE(run(notifier->save()));
    // The edit made during the save must raise changeCount and stay in the state as an unsaved
    // change.
    const quint64 before = notifier->changeCount();
    user.name = QStringLiteral("Second");
    notifier->setUserOverride(user);
    EXPECT_TRUE(run(std::move(first)));
    EXPECT_FALSE(state(notifier).loadingState.isLoading());
    EXPECT_NE(notifier->changeCount(), before);
    EXPECT_EQ(state(notifier).profile.userOverride()->name, "Second");
    EXPECT_TRUE(state(notifier).isDetailsChanged);
    // Only the first save wrote anything, so there is one toast, and the stored name is the one
    // that save began with.
    EXPECT_EQ(shownToasts.count("Profile updated"), 1);
    const auto profile = run(repository()->getById(id));
    ASSERT_TRUE(profile && *profile);
    EXPECT_EQ((*profile)->userOverride()->name, "First") << "what was saved is what the save started with";
}

TEST_F(ProfileDetailsNotifierTest, AFailedSaveShowsTheAlertAndKeepsTheEdits)
{
    const QString id = addLocal();
    const auto notifier = open(id);
    const QString before = storedFile(id);
    // Text the core cannot accept makes save return false. An alert titled with the profile's name
    // appears, no toast is shown, the edit stays in the state, and the file is left as it was.
    notifier->setContent(QStringLiteral("not a configuration"));
    EXPECT_FALSE(run(notifier->save()));
    ASSERT_EQ(host->alerts.size(), 1u);
    EXPECT_EQ(host->alerts[0].type, QStringLiteral("Failed to update “Mine”"));
    EXPECT_FALSE(shownToasts.contains("Profile updated"));
    EXPECT_EQ(state(notifier).config.value()->text, "not a configuration");
    EXPECT_TRUE(state(notifier).isDetailsChanged);
    EXPECT_EQ(storedFile(id), before);
}

} // namespace
} // namespace wendrake
