// The allocator keeps memory freed by the core's big groups for a while instead of handing it
// back to the system at once: the next group, a fraction of a second later, would otherwise fault
// in every page again (a fifth of the processor time of the threads reading the core's streams).
// A delay set in the environment (MIMALLOC_DECOMMIT_DELAY, MIMALLOC_SEGMENT_DECOMMIT_DELAY) wins.
#include <mimalloc.h>

#include <cstdlib>

namespace {

constexpr long kKeepFreedMs = 2000;

void keepFreedMemory(mi_option_t option, const char *variable)
{
    if (!std::getenv(variable))
        mi_option_set(option, kKeepFreedMs);
}

const bool tuned = [] {
    keepFreedMemory(mi_option_decommit_delay, "MIMALLOC_DECOMMIT_DELAY");
    keepFreedMemory(mi_option_segment_decommit_delay, "MIMALLOC_SEGMENT_DECOMMIT_DELAY");
    return true;
}();

} // namespace
