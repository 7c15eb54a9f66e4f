/*
 * Keeps the ordered list of native services the engine is told about and walks it against a
 * content host: each entry gets its registrar by name, then its registration function when it has
 * one.
 */
#include "plugin_registration.h"

#include "start_forwarding.h"

namespace wendrake::win32 {

namespace {

// The service runs inside app in this build; its registration keeps its place in the order.
void ServedByApp(PluginRegistrar *)
{
}

} // namespace

const std::vector<PluginLibrary> &PluginLibraries()
{
    // Built once on the first call; every caller shares this one vector.
    static const std::vector<PluginLibrary> libraries{
        {"WendrakeDeepLinks", RegisterDeepLinks},
        {"WendrakeBattery", ServedByApp},
        {"WendrakeAccentColour", ServedByApp},
        {"WendrakeDisplays", ServedByApp},
        {"WendrakeErrorReports", nullptr},
        {"WendrakeSharing", ServedByApp},
        {"WendrakeSqlite", ServedByApp},
        {"WendrakeTray", ServedByApp},
        {"WendrakeUrlLauncher", ServedByApp},
        {"WendrakeRuntimeLibraries", ServedByApp},
        {"WendrakeWindowManager", ServedByApp},
    };
    return libraries;
}

void RegisterPluginLibraries(ContentHost &registry, const std::vector<PluginLibrary> &libraries)
{
    for (const PluginLibrary &library : libraries) {
        // The registrar is asked for even when registerWith is null, so every name reaches the
        // host in list order.
        PluginRegistrar *registrar = registry.registrarFor(library.name);
        if (library.registerWith)
            library.registerWith(registrar);
    }
}

} // namespace wendrake::win32
