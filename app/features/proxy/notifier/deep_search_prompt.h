#pragma once

#include "core/provider/provider.h"

#include <memory>

namespace wendrake {

// The question whether to search on without a time limit when no outbound answers. It holds no
// value of its own; the application shell keeps it alive for the whole run, so that it can follow
// the connection from the first frame on.
struct DeepSearchPrompt {};

extern const Provider<std::shared_ptr<DeepSearchPrompt>> deepSearchPromptProvider;

} // namespace wendrake
