#include "core/utils/background_priority.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <atomic>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace wendrake {

namespace {

std::atomic<int> gSteps{0};
std::atomic<bool> gIdle{false};

// Lowers the calling thread by `steps`; where the system refuses, it runs on as it was.
void lowerThisThread(int steps, bool idle)
{
#ifdef _WIN32
    const int priority = steps >= 10 ? THREAD_PRIORITY_LOWEST : THREAD_PRIORITY_BELOW_NORMAL;
    SetThreadPriority(GetCurrentThread(), priority);
    (void)idle;
#else
    // On Linux a thread's nice value is its own: this leaves the others alone.
    const auto thread = id_t(gettid());
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, thread);
    if (now != -1 || errno == 0)
        setpriority(PRIO_PROCESS, thread, std::min(19, now + steps));
    if (idle) {
        const sched_param none{};
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &none);
    }
#endif
}

} // namespace

void setBackgroundPriority(int steps)
{
    gSteps = std::clamp(steps, 0, 19);
}

int backgroundPriority()
{
    return gSteps;
}

void setBackgroundIdle(bool on)
{
    gIdle = on;
}

bool backgroundIdle()
{
    return gIdle;
}

QThreadPool &backgroundPool()
{
    // Two threads: a stream's decoding and the page's sorting or freeing go on side by side.
    static QThreadPool *const pool = [] {
        auto *p = new QThreadPool;
        p->setObjectName(QStringLiteral("background"));
        p->setMaxThreadCount(2);
        return p;
    }();
    return *pool;
}

void yieldToWindow()
{
    // Lowering is one way for a program without privileges: a thread is lowered once, by the
    // steps asked then.
    thread_local bool lowered = false;
    const int steps = gSteps;
    if (lowered || steps == 0)
        return;
    // The window's own thread never gives way, wherever a library happens to call back on it.
    const auto *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        return;
    lowered = true;
    lowerThisThread(steps, gIdle);
}

} // namespace wendrake
