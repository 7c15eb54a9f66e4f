// Adding and updating profiles through their notifiers, end to end: the stand-in engine fetches and
// validates, the rows land in SQLite, the toasts and dialogs are what the user would see.
#include "profile_actions_fixture.h"

#include "features/profile/notifier/free_profiles_notifier.h"
#include "features/settings/data/config_options.h"


#include <gtest/gtest.h>

namespace wendrake {
namespace {

using namespace std::chrono_literals;
using test::Answer;
using test::run;
using test::proxyLinks;
using test::waitUntil;
using test::makeZip;

// An empty subclass, so these tests run as their own suite over the fixture.
class ProfileActionsTest : public test::ProfileActionsFixture {
};

TEST_F(ProfileActionsTest, PastedLinkBecomesTheActiveProfileNamedByTheLink)
{
    std::vector<bool> hasAny;
    // Only settled values are kept, so the last entry shows whether the provider ended up
    // reporting a profile.
    const Subscription any = container->listen(hasAnyProfileProvider, [&](const auto &, const AsyncValue<bool> &next) {
        if (next.value() && !next.isLoading())
            hasAny.push_back(*next.value());
    });
    server.answers[u"/home"_qs] = Answer{200, {}, proxyLinks()};
    const auto notifier = adder();
    // The task is held and not yet run, so its download is still pending when the second paste
    // arrives.
    auto first = notifier->addClipboard(server.url(u"/home?name=Home"_qs));
    // A second paste while the first loads neither downloads nor changes the state.
    run(notifier->addClipboard(server.url(u"/other"_qs)));
    EXPECT_TRUE(notifier->state().isLoading());
    run(std::move(first));

    // A state value that holds a value means the add succeeded; on failure, the error text is
    // streamed to make it readable.
    ASSERT_TRUE(notifier->state().value() && notifier->state().value()->has_value())
        << (notifier->state().error() ? notifier->state().error()->toString().toStdString() : "");
    // /home is downloaded once despite its name query, and the dropped second paste never reaches
    // /other.
    EXPECT_EQ(server.count(u"/home"_qs), 1);
    EXPECT_EQ(server.count(u"/other"_qs), 0);
    const auto all = profiles();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(all[0].active());
    ASSERT_TRUE(all[0].userOverride());
    // The name comes from the link's name query and is stored as the user override.
    EXPECT_EQ(all[0].userOverride()->name, u"Home"_qs);
    const auto active = run(container->future(activeProfileProvider));
    ASSERT_TRUE(active && *active);
    EXPECT_EQ((*active)->id(), all[0].id());
    // Toasts arrive through the controller's signal, so this polls instead of checking once.
    EXPECT_TRUE(waitUntil([&] { return shownToasts.contains(u"Profile saved"_qs); }));
    EXPECT_EQ(host->dialogs(), 0);
    EXPECT_TRUE(waitUntil([&] { return !hasAny.empty() && hasAny.back(); }));
}

TEST_F(ProfileActionsTest, PastedConfigurationIsAddedAsLocalProfilePlainOrBase64)
{
    const QByteArray config = proxyLinks("local");
    // The same three links are pasted once as text and once base64-encoded, and each paste must
    // give its own local profile.
    for (const QByteArray &pasted : {config, config.toBase64()}) {
        run(adder()->addClipboard(QString::fromLatin1(pasted)));
        ASSERT_FALSE(adder()->state().hasError()) << adder()->state().error()->toString().toStdString();
    }
    const auto all = profiles();
    ASSERT_EQ(all.size(), 2u);
    for (const auto &p : all) {
        ASSERT_TRUE(p.asLocal());
        // No name was given, so neither profile carries a user override.
        EXPECT_FALSE(p.userOverride());
        const auto raw = run(repository()->getRawConfig(p.id()));
        ASSERT_TRUE(raw);
        // The stored raw config has three outbounds, one for each pasted link.
        EXPECT_EQ(nlohmann::json::parse(raw->toStdString())["outbounds"].size(), 3u);
    }
}

TEST_F(ProfileActionsTest, ArchiveWithAConfigurationIsAddedUnderTheGivenName)
{
    // The archive holds one text file with three links; the given name becomes the profile's user
    // override.
    run(adder()->addArchive(makeZip(u"office.txt"_qs, proxyLinks("zip")), u"Office"_qs));
    ASSERT_FALSE(adder()->state().hasError()) << adder()->state().error()->toString().toStdString();
    const auto all = profiles();
    ASSERT_EQ(all.size(), 1u);
    ASSERT_TRUE(all[0].asLocal());
    ASSERT_TRUE(all[0].userOverride());
    EXPECT_EQ(all[0].userOverride()->name, u"Office"_qs);
    EXPECT_TRUE(all[0].active());

    // Bytes that hold no readable file fail as an invalid configuration, shown in an alert.
    run(adder()->addArchive("not a zip", u"Broken"_qs));
    ASSERT_TRUE(adder()->state().error());
    EXPECT_EQ(*adder()->state().error(), ProfileFailure::invalidConfig());
    ASSERT_TRUE(waitUntil([&] { return host->alerts.size() == 1; }));
    EXPECT_EQ(host->alerts[0].type, u"Failed to add profile"_qs);
    EXPECT_EQ(host->alerts[0].message, u"Invalid configuration"_qs);
    // The failed add stores nothing, so the count stays at one.
    EXPECT_EQ(profiles().size(), 1u);
}

TEST_F(ProfileActionsTest, FailedDownloadOpensTheDownloadDialogAndCancelShowsNothing)
{
    // No answer is registered for /gone, and the add fails as a download error that opens the
    // download dialog.
    run(adder()->addClipboard(server.url(u"/gone"_qs)));
    ASSERT_TRUE(adder()->state().error());
    ASSERT_TRUE(adder()->state().error()->as<ProfileFailure::Download>());
    ASSERT_TRUE(waitUntil([&] { return host->downloadFailures.size() == 1; }));
    EXPECT_EQ(host->downloadFailures[0].second, u"Failed to add profile"_qs);

    // /slow is answered with the last flag of Answer set; the test waits only until the request is
    // counted, then disposes the notifier while it is still loading.
    server.answers[u"/slow"_qs] = Answer{200, {}, {}, true};
    const auto notifier = adder();
    auto adding = notifier->addClipboard(server.url(u"/slow"_qs));
    ASSERT_TRUE(waitUntil([&] { return server.count(u"/slow"_qs) > 0; }));
    notifier->dispose();
    // Disposal turns the pending add into a CancelByUser failure.
    run(std::move(adding));
    ASSERT_TRUE(notifier->state().error());
    EXPECT_TRUE(notifier->state().error()->as<ProfileFailure::CancelByUser>())
        << notifier->state().error()->toString().toStdString();
    test::PreferencesFixture::turn();
    // The only dialog is the one from /gone: a cancel shows no dialog and no saved toast, and
    // stores nothing.
    EXPECT_EQ(host->dialogs(), 1);
    EXPECT_FALSE(shownToasts.contains(u"Profile saved"_qs));
    EXPECT_TRUE(profiles().empty());
}

TEST_F(ProfileActionsTest, UpdateOfTheActiveProfileReconnectsWithTheUpdatedProfile)
{
    const RemoteProfileEntity before =
        addRemote(u"/sub"_qs, {{"Subscription-Userinfo", "upload=1; download=2; total=100; expire=1900000000"}});
    ASSERT_TRUE(before.active);
    // Only the headers change, so a reconnect carrying total 700 proves it got the freshly
    // downloaded profile, not the stored one.
    server.answers[u"/sub"_qs].headers = {{"Subscription-Userinfo", "upload=5; download=6; total=700; expire=1900000000"}};

    const auto notifier = container->read(updateProfileNotifierProvider(before.id));
    auto updating = notifier->updateProfile(before);
    // A second update of the same profile while the first runs is ignored.
    EXPECT_FALSE(run(notifier->updateProfile(before)));
    EXPECT_TRUE(run(std::move(updating)));
    ASSERT_FALSE(notifier->state().hasError()) << notifier->state().error()->toString().toStdString();
    EXPECT_EQ(server.count(u"/sub"_qs), 2);

    ASSERT_EQ(host->reconnects.size(), 1u);
    const auto *reconnected = host->reconnects[0].asRemote();
    ASSERT_TRUE(reconnected && reconnected->subInfo);
    EXPECT_EQ(reconnected->subInfo->total, 700);
    // A changed lastUpdate also shows that the reconnect used the updated row.
    EXPECT_NE(reconnected->lastUpdate, before.lastUpdate);

    // Back at rest two seconds later.
    EXPECT_TRUE(waitUntil([&] { return notifier->state().value() && !notifier->state().value()->has_value(); }, 4s));
}

TEST_F(ProfileActionsTest, FailedUpdateShowsItsDialogOnlyWhenNotBulk)
{
    // The first update below is of other, which the test treats as not active, so no reconnect is
    // expected.
    const RemoteProfileEntity other = addRemote(u"/other"_qs);
    const RemoteProfileEntity active = addRemote(u"/active"_qs);
    ASSERT_TRUE(profiles().size() == 2);

    // Updating a profile that is not the active one does not reconnect.
    const auto otherNotifier = container->read(updateProfileNotifierProvider(other.id));
    EXPECT_TRUE(run(otherNotifier->updateProfile(other)));
    EXPECT_FALSE(otherNotifier->state().hasError());
    EXPECT_TRUE(host->reconnects.empty());

    server.answers[u"/active"_qs].status = 404;
    const auto notifier = container->read(updateProfileNotifierProvider(active.id));
    // The second argument marks a bulk update, whose failure sets the error state but opens no
    // dialog.
    run(notifier->updateProfile(active, true));
    ASSERT_TRUE(notifier->state().error());
    test::PreferencesFixture::turn();
    EXPECT_EQ(host->dialogs(), 0);

    // The state must settle back to idle before the next update can start; that non-bulk failure
    // then opens the download dialog with the update caption.
    ASSERT_TRUE(waitUntil([&] { return !notifier->state().isLoading() && !notifier->state().hasError(); }, 4s));
    run(notifier->updateProfile(active));
    ASSERT_TRUE(waitUntil([&] { return host->downloadFailures.size() == 1; }));
    EXPECT_EQ(host->downloadFailures[0].second, u"Failed to update profile"_qs);
    EXPECT_TRUE(host->reconnects.empty());
}

QByteArray freeDocument()
{
    // A lists regions ir and cn, B lists none, and C lists only ru; B alone carries the tag fast
    // and the needed feature x.
    return R"({"profiles": [
      {"region": ["ir", "cn"], "title": {"en": "A", "fa": "a"}, "sublink": "https://a.example/sub",
       "tags": {"en": [], "fa": []}, "consent": {"en": "", "fa": ""}},
      {"region": [], "title": {"en": "B", "fa": "b"}, "sublink": "https://b.example/sub",
       "tags": {"en": ["fast"], "fa": []}, "consent": {"en": "", "fa": ""}, "needed_features": ["x"]},
      {"region": ["ru"], "title": {"en": "C", "fa": "c"}, "sublink": "https://c.example/sub",
       "tags": {"en": [], "fa": []}, "consent": {"en": "", "fa": ""}}]})";
}

TEST_F(ProfileActionsTest, FreeListComesFromTheCoreThenFromTheHttpClient)
{
    const QString path = u"/free.json"_qs;
    server.answers[path] = Answer{200, {}, freeDocument()};
    // The listener keeps a subscriber on the provider while the test reads its future.
    const Subscription keep = container->listen(freeProfilesNotifierProvider, [](const auto &, const auto &) {});
    const auto list = run(container->future(freeProfilesNotifierProvider));
    ASSERT_TRUE(list) << list.error().message.toStdString();
    ASSERT_EQ(list->profiles.size(), 3u);
    EXPECT_EQ(list->profiles[1].tags.en, QStringList{u"fast"_qs});
    EXPECT_EQ(list->profiles[1].neededFeatures, QStringList{u"x"_qs});
    // The core's answer was used: no second request through the HTTP client.
    EXPECT_EQ(server.count(path), 1);

    run(container->read(ConfigOptions::region)->update(Region::ir));
    const auto offered = run(container->future(freeProfilesFilteredByRegionProvider));
    ASSERT_TRUE(offered);
    QStringList titles;
    for (const auto &p : offered->profiles)
        titles << p.title.en;
    // With region ir, the filter keeps A, which lists ir, and B, which lists no region, and drops
    // C.
    EXPECT_EQ(titles, (QStringList{u"A"_qs, u"B"_qs}));

    // A 404 from the core leads to the HTTP client; its 404 gives an empty list.
    server.answers[path].status = 404;
    container->invalidate(freeProfilesNotifierProvider);
    const auto none = run(container->future(freeProfilesNotifierProvider));
    ASSERT_TRUE(none) << none.error().message.toStdString();
    EXPECT_TRUE(none->profiles.empty());
    // The count of 3 is the first core fetch plus, after the 404, one request from the core and
    // one from the HTTP client.
    EXPECT_EQ(server.count(path), 3);
}

} // namespace
} // namespace wendrake
