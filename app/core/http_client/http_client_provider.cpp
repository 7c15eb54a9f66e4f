#include "core/http_client/http_client_provider.h"

#include "core/app_info/app_info.h"

namespace wendrake {

namespace {

void applySecret(Ref &ref, AppHttpClient &client)
{
    const bool auth = ref.read(ConfigOptions::localProxyAuth)->state();
    client.setProxySecret(auth ? ref.read(ConfigOptions::lanSharingPassword)->state() : QString());
}

} // namespace

void CoreRunningNotifier::set(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    emit stateChanged();
}

const Provider<std::shared_ptr<CoreRunningNotifier>> coreRunningProvider(
    QStringLiteral("coreRunningProvider"), Lifetime::keepAlive, [](Ref &) { return makeNotifier<CoreRunningNotifier>(); });

const Provider<std::shared_ptr<AppHttpClient>>
    httpClientProvider(QStringLiteral("httpClientProvider"), Lifetime::keepAlive, [](Ref &ref) {
        const QString userAgent = ref.watch(appInfoProvider).requireValue().userAgent();
        HttpClientSettings settings;
        settings.timeout = std::chrono::seconds(15);
        auto client = std::shared_ptr<AppHttpClient>(new AppHttpClient(userAgent, settings),
                                                     [](AppHttpClient *c) { c->deleteLater(); });
        std::weak_ptr<AppHttpClient> weak = client;
        ref.listen(
            ConfigOptions::mixedPort,
            [weak](const auto &, const auto &next) {
                if (auto c = weak.lock())
                    c->setProxyPort(next->state());
            },
            true);
        ref.listen(
            coreRunningProvider,
            [weak](const auto &, const auto &next) {
                if (auto c = weak.lock())
                    c->setCoreRunning(next->state());
            },
            true);
        ref.listen(ConfigOptions::localProxyAuth, [weak, ref](const auto &, const auto &) mutable {
            if (auto c = weak.lock())
                applySecret(ref, *c);
        });
        ref.listen(ConfigOptions::lanSharingPassword, [weak, ref](const auto &, const auto &) mutable {
            if (auto c = weak.lock())
                applySecret(ref, *c);
        });
        applySecret(ref, *client);
        return client;
    });

} // namespace wendrake
