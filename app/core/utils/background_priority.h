#pragma once

class QThreadPool;

namespace wendrake {

// Work that feeds the window from behind (decoding the core's streams, sorting and diffing big
// groups) runs on threads that give way to the window's: on a busy machine the frames come
// first and the groups waiting meanwhile are coalesced into the newest.

// How many steps below normal such threads run; 0 (the default) leaves them alone. The program
// sets it once at start-up.
void setBackgroundPriority(int steps);
// The program's: a tenth of the processor share of a normal thread when both want it.
inline constexpr int kProgramBackgroundPriority = 10;
int backgroundPriority();
// Where the system allows it (Linux), such threads also give the processor up at once to any
// other thread that wants it; a thread cannot take that back, so only the background pool's
// threads do it. The program turns it on with its steps.
void setBackgroundIdle(bool on);
bool backgroundIdle();
// The threads that do such work, apart from Qt's global pool (every other background job's) and
// gRPC's (every reply's): each job calls `yieldToWindow` first.
QThreadPool &backgroundPool();
// Called on a background pool's thread about to do such work: lowers it, once per thread.
void yieldToWindow();

} // namespace wendrake
