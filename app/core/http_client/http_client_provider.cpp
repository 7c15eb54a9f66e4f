/*
 * Builds two kept-alive providers: one for the application's HTTP client and one for a notifier of
 * whether the core runs. It keeps the client's proxy port, proxy secret and core-running flag in
 * step with their providers. The client gets the application's User-Agent and a 15-second time-out
 * per phase. The listeners hold the client only weakly, so once it is gone they do nothing.
 */
#include "core/http_client/http_client_provider.h"

#include "core/app_info/app_info.h"
#include "core/http_client/http_proxy_settings.h"

namespace wendrake {

void CoreRunningNotifier::set(bool running)
{
    // An unchanged value returns early, so repeated sets emit no stateChanged and listeners react
    // only to real changes.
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
        // The deleter calls deleteLater rather than delete, so the QObject is destroyed later from
        // the event loop, not inside the call that drops the last reference.
        auto client = std::shared_ptr<AppHttpClient>(new AppHttpClient(userAgent, settings),
                                                     [](AppHttpClient *c) { c->deleteLater(); });
        // A weak pointer keeps the listeners from holding the client alive.
        std::weak_ptr<AppHttpClient> weak = client;
        ref.listen(
            httpProxySettingsProvider,
            [weak](const auto &previous, const HttpProxySettings &next) {
                auto c = weak.lock();
                if (!c)
                    return;
                // previous is empty on the first call, so both port and secret are pushed once.
                // Later only the field that differs is set; a new secret leaves the port alone.
                if (!previous || previous->port != next.port)
                    c->setProxyPort(next.port);
                if (!previous || previous->secret != next.secret)
                    c->setProxySecret(next.secret);
            },
            true);
        ref.listen(
            coreRunningProvider,
            [weak](const auto &, const auto &next) {
                // The core-running flag is copied from the notifier's current state on each
                // notification.
                if (auto c = weak.lock())
                    c->setCoreRunning(next->state());
            },
            true);
        return client;
    });

} // namespace wendrake
