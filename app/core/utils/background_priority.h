#pragma once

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
// Called on a thread about to do such work: lowers it, once per thread.
void yieldToWindow();

} // namespace wendrake
