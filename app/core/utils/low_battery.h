#pragma once

#include "core/utils/battery_service.h"

#include <QObject>
#include <QPointer>
#include <QtQml/QQmlParserStatus>
#include <QTimer>

#include <chrono>
#include <memory>

namespace wendrake {

// Whether the battery is low, for the root view, which stops endless animations while
// it is. Checks when started, on every battery-state change and every 60 s; false at
// first. Registered for QML by the view that uses it (an instance made by QML starts
// itself when its component is complete).
class LowBatteryWatch : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool low READ low NOTIFY lowChanged)
public:
    explicit LowBatteryWatch(QObject *parent = nullptr);
    LowBatteryWatch(std::shared_ptr<BatteryService> service, std::chrono::milliseconds interval,
                    QObject *parent = nullptr);
    ~LowBatteryWatch() override;

    void start();
    void stop();
    bool low() const { return m_low; }

    // Discharging at 1 to 4 %.
    static bool isLow(const BatteryReading &reading);

    void classBegin() override {}
    void componentComplete() override { start(); }

signals:
    void lowChanged();

private:
    void check();
    static QCoro::Task<void> runCheck(QPointer<LowBatteryWatch> self, std::shared_ptr<BatteryService> service,
                                      quint64 generation);

    std::shared_ptr<BatteryService> m_service;
    QTimer m_timer;
    QMetaObject::Connection m_subscription;
    bool m_active = false;
    bool m_low = false;
    quint64 m_generation = 0;
};

} // namespace wendrake
