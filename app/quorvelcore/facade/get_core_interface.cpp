#include "quorvelcore/facade/quorvel_core_service_provider.h"

#include <stdexcept>

namespace wendrake {

// Replaced by the desktop interface with the elevated service once it is assembled.
std::unique_ptr<CoreInterface> getCoreInterface()
{
    throw std::logic_error("the desktop core interface is not assembled yet");
}

} // namespace wendrake
