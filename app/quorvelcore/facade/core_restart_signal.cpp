#include "quorvelcore/facade/core_restart_signal.h"

namespace wendrake {

// Registers the restart signal's provider, which builds a fresh notifier whenever it is created;
// it is disposed automatically.
const Provider<std::shared_ptr<CoreRestartSignal>>
    coreRestartSignalProvider(QStringLiteral("coreRestartSignalProvider"), Lifetime::autoDispose,
                              [](Ref &) { return makeNotifier<CoreRestartSignal>(); });

} // namespace wendrake
