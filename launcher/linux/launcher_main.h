#pragma once

#include <functional>

class QWindow;

namespace wendrake::launcher {

// The whole program: gives way to a running instance, or enters app and runs the loop; the exit
// code. `started` sees the window once app made it (test probes watch it).
int runWendrake(int argc, char **argv, const std::function<void(QWindow *)> &started = {});

} // namespace wendrake::launcher
