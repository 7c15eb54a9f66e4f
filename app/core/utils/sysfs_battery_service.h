#pragma once

#include "core/utils/battery_service.h"

#include <QString>

namespace wendrake {

// Linux: the power-supply class in sysfs. Supplies of type "Battery" count, except
// device batteries (mice, headsets: scope "Device"); several batteries read as the
// mean of their levels. sysfs sends no change events, so stateChanged never fires.
class SysfsBatteryService final : public BatteryService {
    Q_OBJECT
public:
    explicit SysfsBatteryService(QString root = QStringLiteral("/sys/class/power_supply"), QObject *parent = nullptr);

    QCoro::Task<BatteryReading> read() override;
    // The reading of the tree below root, on the calling thread.
    static BatteryReading readTree(const QString &root);

private:
    QString m_root;
};

} // namespace wendrake
