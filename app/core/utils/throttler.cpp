#include "core/utils/throttler.h"

namespace wendrake {

bool Throttler::operator()(const std::function<void()> &action)
{
    if (m_lastRun && m_clock() - *m_lastRun <= m_interval)
        return false;
    action();
    // Counted from the end of the run, so a slow action does not let the next one straight through.
    m_lastRun = m_clock();
    return true;
}

} // namespace wendrake
