#include "quorvelcore/desktop/windows_crash.h"

namespace wendrake::crash_platform {

// Linux keeps no application-crash log to ask; the signal tells the story.
QCoro::Task<std::optional<QString>> applicationErrorOf(qint64)
{
    co_return std::nullopt;
}

int eventLogAttempts()
{
    return 0;
}

} // namespace wendrake::crash_platform
