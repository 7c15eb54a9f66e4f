#pragma once

#include "core/logger/logger.h"
#include "core/preferences/preferences_entry.h"
#include "core/provider/provider.h"
#include "features/proxy/model/proxies_sort.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

namespace wendrake {

// The order of the proxies page. The state follows at once; a failed write keeps it.
class ProxiesSortNotifier : public Notifier {
    Q_OBJECT
    WENDRAKE_APP_LOGGER(ProxiesSortNotifier)
    Q_PROPERTY(QString value READ valueName NOTIFY stateChanged)
public:
    explicit ProxiesSortNotifier(PreferencesEntry<ProxiesSort, QString> entry);

    ProxiesSort state() const { return m_state; }
    QString valueName() const { return enumName(m_state); }
    QCoro::Task<void> update(ProxiesSort sort);
    // By name, from QML; an unknown name does nothing.
    Q_INVOKABLE void updateByName(const QString &name);

private:
    PreferencesEntry<ProxiesSort, QString> m_entry;
    ProxiesSort m_state;
};

// How a row shows its delay.
class ProxyPingStyleNotifier : public Notifier {
    Q_OBJECT
    Q_PROPERTY(QString value READ valueName NOTIFY stateChanged)
public:
    explicit ProxyPingStyleNotifier(PreferencesEntry<ProxyPingStyle, QString> entry);

    ProxyPingStyle state() const { return m_state; }
    QString valueName() const { return enumName(m_state); }
    QCoro::Task<void> update(ProxyPingStyle style);
    QCoro::Task<void> toggle();
    Q_INVOKABLE void toggleStyle() { toggle(); }

private:
    PreferencesEntry<ProxyPingStyle, QString> m_entry;
    ProxyPingStyle m_state;
};

// Both live as long as the program.
extern const Provider<std::shared_ptr<ProxiesSortNotifier>> proxiesSortNotifierProvider;
extern const Provider<std::shared_ptr<ProxyPingStyleNotifier>> proxyPingStyleNotifierProvider;

} // namespace wendrake
