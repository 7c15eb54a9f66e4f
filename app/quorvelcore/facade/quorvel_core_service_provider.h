#pragma once

#include "core/provider/provider.h"
#include "quorvelcore/facade/quorvel_core_service.h"

#include <memory>

namespace wendrake {

// The way to the core on this system.
std::unique_ptr<CoreInterface> getCoreInterface();

// Kept alive; its disposal disposes the core interface.
extern const Provider<std::shared_ptr<QuorvelCoreService>> quorvelCoreServiceProvider;

} // namespace wendrake
