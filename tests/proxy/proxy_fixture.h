#pragma once

// The stand-in engine with a profile of proxies on loopback, some answering through a v2ray
// server and some refused, stored as the active profile in a real SQLite file.

#include "connection_fixture.h"

#include "core/notification/in_app_notification_provider.h"
#include "features/profile/data/profile_repository.h"
#include "features/settings/data/config_option_repository.h"
#include "features/proxy/overview/proxies_overview_notifier.h"
#include "features/proxy/overview/proxies_preferences.h"

#include "traffic_servers.h"

#include <nlohmann/json.hpp>

namespace wendrake::test {

class ProxyFixture : public ConnectionFixture {
protected:
    // `answering` proxies go through a v2ray server on loopback to a local destination, so their
    // tests measure something real; `refused` ones point at a closed port. Tags carry flags so
    // that regions show.
    nlohmann::json proxiesConfig(int answering, int refused)
    {
        static const char *const flags[] = {"\U0001F1E9\U0001F1EA", "\U0001F1F3\U0001F1F1", "\U0001F1FA\U0001F1F8"};
        static const std::string uuid = "6f1b5a3e-2c4d-4e8f-9a0b-1c2d3e4f5a6b";
        if (answering > 0 && !remote) {
            destination = std::make_unique<HttpDestination>("destination");
            remote = ProxyServer::v2ray(uuid, destination->port(), destination->port());
            EXPECT_TRUE(remote);
        }
        nlohmann::json outbounds = nlohmann::json::array();
        for (int i = 0; i < answering + refused; ++i) {
            const int port = i < answering && remote ? remote->secondPort() : freePort();
            outbounds.push_back({{"type", "vless"},
                                 {"tag", std::string(flags[i % 3]) + " p" + std::to_string(i)},
                                 {"server", "127.0.0.1"},
                                 {"server_port", port},
                                 {"uuid", uuid}});
        }
        outbounds.push_back({{"type", "direct"}, {"tag", "direct"}});
        return {{"outbounds", outbounds}};
    }

    ProfileEntity addProfileWith(int n, const nlohmann::json &config)
    {
        const ProfileEntity profile = addProfile(n, false);
        QDir(dirPath()).mkpath(QStringLiteral("configs"));
        QFile file(QDir(dirPath()).filePath(QStringLiteral("configs/%1.json").arg(profile.id())));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(config.dump()));
        return profile;
    }

    void connect()
    {
        const auto n = container->read(connectionNotifierProvider);
        ASSERT_TRUE(waitUntil([&] { return n->state().value() && !n->state().isLoading(); }));
        n->toggleConnection();
        ASSERT_TRUE(waitUntil([&] { return container->read(serviceRunningProvider); }, 20s));
    }

    // Follows the overview (which keeps it alive) and hands back its group as it is now.
    std::shared_ptr<ProxiesOverviewNotifier> overview()
    {
        if (!following.active())
            following = container->listen(proxiesOverviewNotifierProvider, [](const auto &, const auto &) {});
        return container->read(proxiesOverviewNotifierProvider);
    }

    std::shared_ptr<const qcore::OutboundGroup> waitForGroup(const std::function<bool(const qcore::OutboundGroup &)> &ok,
                                                             std::chrono::milliseconds limit = 15s)
    {
        const auto o = overview();
        std::shared_ptr<const qcore::OutboundGroup> found;
        waitUntil(
            [&] {
                const auto g = o->group();
                if (g && ok(*g))
                    found = g;
                return found != nullptr;
            },
            limit);
        return found;
    }

    std::shared_ptr<InAppNotificationController> toasts()
    {
        auto controller = container->read(inAppNotificationControllerProvider);
        controller->setHostAttached(true);
        return controller;
    }

    void TearDown() override
    {
        following.close();
        service.reset();
        container.reset();
        // The notifiers of this test (and the core service they hold) go before any other event
        // is delivered: a state that comes late must not reach a service whose container is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ConnectionFixture::TearDown();
    }

    std::unique_ptr<HttpDestination> destination;
    std::unique_ptr<ProxyServer> remote;
    Subscription following;
};

inline std::vector<const qcore::OutboundInfo *> plainOf(const qcore::OutboundGroup &g)
{
    std::vector<const qcore::OutboundInfo *> out;
    for (const auto &o : g.items())
        if (!o.isgroup())
            out.push_back(&o);
    return out;
}

} // namespace wendrake::test
