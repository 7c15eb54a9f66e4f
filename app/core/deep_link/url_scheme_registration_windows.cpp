/*
 * Registers each scheme of appLinkSchemes() with a fresh WindowsProtocolHandler, converted to a
 * wide string.
 */
#include "core/deep_link/protocol_handler.h"
#include "core/deep_link/windows_protocol_handler.h"

namespace wendrake {

void registerAppLinkSchemes()
{
    for (const QString &scheme : appLinkSchemes())
        WindowsProtocolHandler().registerScheme(scheme.toStdWString());
}

} // namespace wendrake
