#pragma once

#include "core/logger/logger.h"
#include "core/provider/provider.h"
#include "singbox/model/singbox_config_option.h"

#include <QElapsedTimer>
#include <QTimer>

#include <chrono>

#include <memory>
#include <optional>

namespace wendrake {

// Brings changed options to a running connection: a reload, or a full restart when the TUN or
// router mode changed. Its state stays false.
class ConfigOptionNotifier : public Notifier {
    Q_OBJECT
    WENDRAKE_APP_LOGGER(ConfigOptionNotifier)
public:
    explicit ConfigOptionNotifier(ProviderContainer &container);
    bool state() const { return false; }

private:
    static constexpr std::chrono::milliseconds kApplyWindow{100};
    void consider(const SingboxConfigOption &next);
    static QCoro::Task<void> restart(QPointer<ProviderContainer> container);

    QPointer<ProviderContainer> m_container;
    Subscription m_options;
    QElapsedTimer m_lastApply;
    QTimer m_held;
};

extern const Provider<std::shared_ptr<ConfigOptionNotifier>> configOptionNotifierProvider;

} // namespace wendrake
