#pragma once

#include "core/provider/provider.h"

#include <memory>

namespace wendrake {

// Bumped whenever the core's streams must be opened anew (a new core, a new
// background client); its watchers rebuild and re-subscribe. Only changes matter.
class CoreRestartSignal : public Notifier {
    Q_OBJECT
    Q_PROPERTY(int state READ state NOTIFY stateChanged)
public:
    int state() const { return m_state; }
    void restart()
    {
        ++m_state;
        emit stateChanged();
    }

private:
    int m_state = 0;
};

// Disposed when nobody watches it.
extern const Provider<std::shared_ptr<CoreRestartSignal>> coreRestartSignalProvider;

} // namespace wendrake
