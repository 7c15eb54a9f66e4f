#pragma once

#include "core/app_info/app_info.h"
#include "core/provider/provider.h"
#include "features/auto_start/platform/auto_start_facility.h"

#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

namespace wendrake {

// Whether the program starts at login, and the switch for it. The entry runs the executable with
// "--autostart"; an entry an older version wrote (the bare path, no argument) is rewritten at
// start. The state is read again every `rereadInterval`, so a change made outside shows.
class AutoStartNotifier : public Notifier {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ state NOTIFY stateChanged)
public:
    static constexpr const char *packageName = "Quorvel.App.Win";

    AutoStartNotifier(std::unique_ptr<AutoStartFacility> facility, std::chrono::milliseconds rereadInterval);

    // Configures the facility for the application and yields whether the entry is on. A read that
    // fails is logged and counts as off.
    bool build(const AppInfoEntity &info, const QString &executablePath);

    bool state() const { return m_state; }

    // Write or remove the entry; a failure is thrown and leaves the state as it was.
    QCoro::Task<void> enable();
    QCoro::Task<void> disable();
    // Reads the entry again; a failing read leaves the state as it was.
    QCoro::Task<bool> updateStatus();

    // A store-package install: the path contains both "WindowsApps" and the package name.
    static bool isStorePackage(const QString &executablePath);

private:
    void setState(bool on);

    std::unique_ptr<AutoStartFacility> m_facility;
    QTimer m_reread;
    bool m_state = false;
};

struct AutoStartHandle {
    std::shared_ptr<AutoStartNotifier> notifier;
    AutoStartNotifier *operator->() const { return notifier.get(); }
    bool operator==(const AutoStartHandle &) const = default;
};

// Built by the start-up step "auto start service".
extern const AsyncProvider<AutoStartHandle> autoStartNotifierProvider;

// How often the entry is read again: 900 s; tests shorten it.
extern const Provider<std::chrono::milliseconds> autoStartRereadIntervalProvider;
// The running executable, whose path the entry starts; tests place it elsewhere.
extern const Provider<QString> autoStartExecutableProvider;

} // namespace wendrake
