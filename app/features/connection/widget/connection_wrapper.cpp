/*
 * Binds connection-related provider listeners to the life of a QML item. ConnectionWrapper creates
 * a ConnectionWrapperListeners once both a ProviderContainer and a completed component exist, and
 * drops it when the container changes. The listeners follow the service-mode option and, when it
 * switches to proxy, show the local-proxy dialog unless hideLocalProxyOnPick is set. Two more
 * listeners have empty callbacks, so the deep-search prompt and config-option providers have a
 * listener for as long as the wrapper is mounted.
 */
#include "connection_wrapper.h"

#include "core/dialog/dialog_notifier.h"
#include "features/proxy/notifier/deep_search_prompt.h"
#include "features/settings/data/config_options.h"
#include "features/settings/notifier/config_option_notifier.h"

namespace wendrake {

ConnectionWrapperListeners::ConnectionWrapperListeners(ProviderContainer &container)
    : m_container(&container), m_serviceMode(container.read(ConfigOptions::serviceMode)->state())
{
    // The option's notifier stays the same object; its state is what changes.
    m_serviceModeListener = container.listen(ConfigOptions::serviceMode, [this](const auto &, const auto &next) {
        onServiceMode(next->state());
    });
    m_deepSearch = container.listen(deepSearchPromptProvider, [](const auto &, const auto &) {});
    m_optionApply = container.listen(configOptionNotifierProvider, [](const auto &, const auto &) {});
}

void ConnectionWrapperListeners::onServiceMode(ServiceMode next)
{
    // Only a real change to proxy mode counts. Repeated notifications with the same mode, and
    // switches to other modes, show nothing.
    const ServiceMode previous = std::exchange(m_serviceMode, next);
    if (previous == next || next != ServiceMode::proxy || !m_container)
        return;
    if (m_container->read(ConfigOptions::hideLocalProxyOnPick)->state())
        return;
    showLocalProxy(m_container);
}

QCoro::Task<void> ConnectionWrapperListeners::showLocalProxy(QPointer<ProviderContainer> container)
{
    // A failure to show the dialog is only logged, so a service-mode change never fails because of
    // it.
    try {
        const auto dialogs = container->read(dialogNotifierProvider);
        co_await dialogs->showLocalProxy();
    } catch (...) {
        loggy().logError(Level::WARNING, QStringLiteral("could not show the local proxy"), Error(std::current_exception()));
    }
}

ConnectionWrapper::ConnectionWrapper(QQuickItem *parent) : QQuickItem(parent) {}

ConnectionWrapper::~ConnectionWrapper() = default;

void ConnectionWrapper::setContainer(QObject *container)
{
    // An object that is not a ProviderContainer becomes null, which unmounts without mounting
    // again.
    auto *typed = qobject_cast<ProviderContainer *>(container);
    if (typed == m_container)
        return;
    // The old listeners are dropped before the container changes, since they hold the previous
    // container.
    m_listeners.reset();
    m_container = typed;
    emit containerChanged();
    // Before componentComplete, mounting is deferred, and componentComplete mounts instead.
    if (isComponentComplete())
        mount();
}

void ConnectionWrapper::componentComplete()
{
    QQuickItem::componentComplete();
    mount();
}

void ConnectionWrapper::mount()
{
    // The check on existing listeners keeps a repeated mount from subscribing twice.
    if (m_container && !m_listeners)
        m_listeners = std::make_unique<ConnectionWrapperListeners>(*m_container);
}

} // namespace wendrake
