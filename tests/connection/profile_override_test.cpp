// A profile's own override (its subscription's headers and the user's choices for it) reaches the
// stand-in engine on every way the options go there: the connect, a reconnect and an option change
// while connected. The engine writes down every options document it accepts.
#include "connection_fixture.h"

#include "features/connection/widget/connection_wrapper.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Every key of `overlay` is in `document` with the same value; objects are compared key by key.
::testing::AssertionResult carries(const json &document, const json &overlay, const std::string &at = "")
{
    for (auto it = overlay.begin(); it != overlay.end(); ++it) {
        const std::string path = at + "/" + it.key();
        if (!document.is_object() || !document.contains(it.key()))
            return ::testing::AssertionFailure() << path << " is missing in " << document.dump();
        const json &got = document.at(it.key());
        if (it->is_object()) {
            if (auto inner = carries(got, *it, path); !inner)
                return inner;
        } else if (got != *it) {
            return ::testing::AssertionFailure() << path << " is " << got.dump() << ", not " << it->dump();
        }
    }
    return ::testing::AssertionSuccess();
}

class ProfileOverrideTest : public test::ConnectionFixture {
protected:
    void SetUp() override
    {
        engineEnvironment.insert(QStringLiteral("DEVCORE_OPTIONS_LOG"), received.filePath("options.jsonl"));
        start();
    }

    // What the engine accepted, in order.
    std::vector<json> receivedOptions() const
    {
        std::vector<json> out;
        QFile file(received.filePath("options.jsonl"));
        if (!file.open(QIODevice::ReadOnly))
            return out;
        QByteArray text = file.readAll();
        // The engine may be writing a line right now: only whole lines count.
        text.truncate(text.lastIndexOf('\n') + 1);
        for (const QByteArray &line : text.split('\n'))
            if (!line.trimmed().isEmpty())
                out.push_back(json::parse(line.toStdString()));
        return out;
    }

    // A subscription whose headers ask for a fragment, keep-top and an IP-information address, and
    // whose user pinned a proxy, kept tags and turned the quick keep-top off.
    ProfileEntity subscription()
    {
        RemoteProfileEntity remote = subscriptionProfile(7);
        remote.populatedHeaders = json::parse(R"({
            "profile-title": "subscription",
            "fragment": "tlshello,10-20,2-5",
            "keep-top": "3",
            "ipinfo-url": "https://ip.example.net/json"
        })");
        UserOverride choices;
        choices.keepTopQuick = false;
        choices.keepTopPinned = QStringList{QStringLiteral("proxy-1")};
        choices.keepTags = QStringList{QStringLiteral("fast")};
        remote.userOverride = choices;
        return storeProfile(ProfileEntity::remote(remote));
    }

    QTemporaryDir received;
};

TEST_F(ProfileOverrideTest, TheCoreReceivesTheProfilesOverrideOnConnectReconnectAndOptionChange)
{
    const ProfileEntity profile = subscription();
    const json overlay = json::parse(profile.profileOverride().toStdString());
    // The override holds what the headers and the user asked for, so that carrying it means something.
    ASSERT_EQ(overlay.value("keep-top", 0), 3);
    ASSERT_EQ(overlay.value("keep-tags", json()), json::array({"fast"}));
    ASSERT_EQ(overlay.value("ipinfo-url", ""), "https://ip.example.net/json");
    ASSERT_TRUE(overlay.contains("tls-tricks"));

    const auto n = container->read(connectionNotifierProvider);
    const ConnectionWrapperListeners wrapper(*container);
    const auto repository = container->read(connectionRepositoryProvider);
    const auto connected = [&n] {
        const auto &s = n->state();
        return !s.isLoading() && !s.hasError() && s.value() && s.value()->is<ConnectionStatus::Connected>();
    };
    ASSERT_TRUE(test::waitUntil([&] { return !n->state().isLoading(); }));

    // Connect.
    n->toggleConnection();
    ASSERT_TRUE(test::waitUntil(connected));
    std::vector<json> sent = receivedOptions();
    ASSERT_FALSE(sent.empty());
    EXPECT_TRUE(carries(sent.back(), overlay));
    EXPECT_EQ(sent.back()["keep-top-quick"], false);
    EXPECT_EQ(sent.back()["keep-top-pinned"], json::array({"proxy-1"}));
    EXPECT_EQ(sent.back()["tls-tricks"]["enable-fragment"], true);
    // What the repository remembers is what the core holds.
    EXPECT_EQ(json::parse(repository->lastAppliedOptions()->toJson().dump()), sent.back());
    const int stops = core->stops;

    // A reconnect with the same profile sends the options again and reloads.
    std::size_t before = sent.size();
    test::run(n->reconnect(profile));
    sent = receivedOptions();
    ASSERT_GT(sent.size(), before);
    EXPECT_TRUE(carries(sent.back(), overlay));
    ASSERT_TRUE(test::waitUntil(connected));

    // An option change while connected reloads with the override still in.
    before = sent.size();
    test::run(container->read(ConfigOptions::mixedPort)->update(12401));
    ASSERT_TRUE(test::waitUntil([&] {
        const auto latest = receivedOptions();
        return latest.size() > before && latest.back().value("mixed-port", 0) == 12401;
    }));
    sent = receivedOptions();
    EXPECT_TRUE(carries(sent.back(), overlay));
    ASSERT_TRUE(test::waitUntil(connected));
    EXPECT_EQ(core->stops, stops);
    EXPECT_EQ(json::parse(repository->lastAppliedOptions()->toJson().dump()), sent.back());
}

} // namespace
} // namespace wendrake
