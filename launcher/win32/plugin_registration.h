#pragma once

#include "content_host.h"

#include <vector>

namespace wendrake::win32 {

// One native service the engine is told about, in the order the engine expects them.
struct PluginLibrary {
    const char *name;
    // None: only the registrar is asked for (the error-report client's native part).
    void (*registerWith)(PluginRegistrar *registrar);
};

const std::vector<PluginLibrary> &PluginLibraries();

// For each library in order: the registrar of its name, then its registration with that
// registrar as it came, also when the engine gave none.
void RegisterPluginLibraries(ContentHost &registry, const std::vector<PluginLibrary> &libraries = PluginLibraries());

} // namespace wendrake::win32
