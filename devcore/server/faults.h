#pragma once

#include <string>

namespace wendrake::devcore {

// Fault switches for tests, read from DEVCORE_FAULTS, a comma-separated list:
//   in-use:N           the first N starts fail with "already in use"
//   exit-before-ready  the engine exits (code 1) before its ready line
//   panic              the engine writes a "panic: ..." line and exits (code 2)
//   slow-start:MS      the ready line (engine) or set-up (library) comes MS later
//   slow-core:MS       a started core stays in STARTING for MS
//   start-fails        a started core stops again with an error message
//   start-fails-quietly  a started core stops again without saying why
//   not-stopped:N      the first N starts answer that the old instance still stops
//   stops-unstarted    Start is accepted, then the core stops with an error
//                      without ever reporting STARTING
//   start-hangs        Start never answers
//   state-stream-drops the state stream fails after its first report
//   out-of-order       a start reports STARTED before STARTING
//   cli-hangs          the command-line tool never finishes
//   proxy-refused      SetSystemProxyEnabled refuses to switch the proxy on
//   not-admin          IsAdmin answers false whoever runs the core
//   clear-fails        ClearSpeedTests answers FAILED and keeps the results
// The elevated service's administrator prompt is DEVCORE_ADMIN_PROMPT, read at
// each ensure: allow (default), refuse, fail or hang.
struct Faults {
    int inUseStarts = 0;
    bool exitBeforeReady = false;
    bool panic = false;
    int slowStartMs = 0;
    int slowCoreMs = 0;
    bool startFails = false;
    bool startFailsQuietly = false;
    int notStoppedStarts = 0;
    bool stopsUnstarted = false;
    bool startHangs = false;
    bool stateStreamDrops = false;
    bool outOfOrder = false;
    bool cliHangs = false;
    bool proxyRefused = false;
    bool notAdmin = false;
    bool clearFails = false;

    static Faults parse(const std::string &text);
    static Faults fromEnvironment();
};

// DEVCORE_DELAY_STREAM=<interval ms>:<share in per-mille>, read at each start, for measuring a
// client under a steady flow of delays: while the core runs, the listed members of its first
// selectable group get delays (40-2500 ms) without any probe, every member at once first (with
// its exit address from DEVCORE_IPINFO_FILE, as after a URL test), then that share of them,
// picked at random, every interval; each round is published as URL test results are. It ends
// with the core or its reload (which starts it anew). Off when unset or malformed.
struct DelayStream {
    int intervalMs = 0;
    int perMille = 0;
    bool on() const { return intervalMs > 0 && perMille > 0; }

    static DelayStream parse(const std::string &text);
    static DelayStream fromEnvironment();
};

} // namespace wendrake::devcore
