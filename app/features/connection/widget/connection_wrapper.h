#pragma once

#include "core/logger/logger.h"
#include "core/provider/provider.h"
#include "singbox/model/singbox_config_enum.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <memory>

namespace wendrake {

// What the application body keeps running while it is shown: the local-proxy hint when the user
// picks the plain proxy mode, the deep-search prompt, and the notifier that brings changed options
// to a running connection. Listening ends when this is destroyed.
class ConnectionWrapperListeners {
    WENDRAKE_APP_LOGGER(ConnectionWrapper)
public:
    explicit ConnectionWrapperListeners(ProviderContainer &container);

private:
    void onServiceMode(ServiceMode next);
    static QCoro::Task<void> showLocalProxy(QPointer<ProviderContainer> container);

    QPointer<ProviderContainer> m_container;
    ServiceMode m_serviceMode;
    Subscription m_serviceModeListener;
    Subscription m_deepSearch;
    Subscription m_optionApply;
};

// The element around the application body: it shows its children and keeps the listeners above
// alive from the moment it has a provider container until it is destroyed.
class ConnectionWrapper : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *container READ container WRITE setContainer NOTIFY containerChanged)
public:
    explicit ConnectionWrapper(QQuickItem *parent = nullptr);
    ~ConnectionWrapper() override;

    QObject *container() const { return m_container; }
    void setContainer(QObject *container);
    bool listening() const { return m_listeners != nullptr; }

signals:
    void containerChanged();

protected:
    void componentComplete() override;

private:
    void mount();

    QPointer<ProviderContainer> m_container;
    std::unique_ptr<ConnectionWrapperListeners> m_listeners;
};

} // namespace wendrake
