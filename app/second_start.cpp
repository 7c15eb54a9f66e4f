/*
 * Registers the handler on the second-start method channel. A "forward" call filters its
 * string-list arguments down to app links and delivers each one to the link inbox. It then starts
 * a detached task that waits for the window notifier and shows the window. The reply goes out
 * right after that task is launched, so the caller does not wait for the window.
 */
#include "second_start.h"

#include "bootstrap.h"
#include "core/crash/uncaught_error_hooks.h"
#include "core/deep_link/app_links.h"
#include "core/deep_link/protocol_handler.h"
#include "core/logger/logger.h"
#include "core/platform/method_channels.h"
#include "features/window/notifier/window_notifier.h"

namespace wendrake {

namespace {

Logger &secondStartLog()
{
    return appLogger(QStringLiteral("SecondStart"));
}

// The window notifier may still be starting when an early second start arrives.
QCoro::Task<void> bringWindowForward(QPointer<ProviderContainer> container)
{
    // The QPointer is null if no bootstrap existed or the container has since been destroyed;
    // either way nothing is shown.
    if (!container)
        co_return;
    const ProviderResult<WindowNotifierHandle> notifier = co_await container->future(windowNotifierProvider);
    if (!notifier || !*notifier) {
        secondStartLog().warning(QStringLiteral("a later start found no window to show"));
        co_return;
    }
    (*notifier)->show(true);
    secondStartLog().info(QStringLiteral("window brought forward for a later start"));
}

} // namespace

void receiveSecondStarts(MethodChannels &channels)
{
    channels.setHandler(QString::fromLatin1(kSecondStartChannel),
                        [](const QString &method, const QVariant &arguments, const MethodReply &reply) {
                            // Any other method name is answered as not implemented, and neither
                            // links nor window are touched.
                            if (method != QLatin1String("forward")) {
                                reply(MethodResult::notImplemented());
                                return;
                            }
                            // Only the count: links may carry subscription secrets.
                            const QStringList links = appLinksAmong(arguments.toStringList());
                            for (const QString &link : links)
                                appLinkInbox().deliver(link);
                            secondStartLog().info(QStringLiteral("a later start handed over %1 link(s)").arg(links.size()));
                            Bootstrap *bootstrap = Bootstrap::instance();
                            // The task is launched detached so the reply below does not wait on
                            // the notifier future. A missing bootstrap passes a null pointer,
                            // which the task ends on at once.
                            launchDetached(bringWindowForward(bootstrap ? bootstrap->container() : nullptr));
                            reply(MethodResult::ok());
                        });
}

} // namespace wendrake
