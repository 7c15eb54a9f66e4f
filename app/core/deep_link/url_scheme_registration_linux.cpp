/*
 * Registers the link schemes with the XDG handler for the running executable and logs the outcome.
 */
#include "core/deep_link/protocol_handler.h"
#include "core/deep_link/xdg_scheme_handler.h"
#include "core/logger/logger.h"

#include <QCoreApplication>

namespace wendrake {

void registerAppLinkSchemes()
{
    const XdgSchemeRegistration done =
        registerXdgSchemeHandler(QCoreApplication::applicationFilePath(), appLinkSchemes(), xdgSchemeHandlerPaths());
    Logger &log = appLogger(QStringLiteral("AppLinks"));
    // An error takes precedence over a skip; when neither an entry nor the defaults were written,
    // nothing is logged.
    if (done.error)
        log.warning(QStringLiteral("registering the link schemes failed"), done.error);
    else if (done.skipped)
        log.debug(QStringLiteral("running from a temporary folder, link schemes not registered"));
    else if (done.entryWritten || done.defaultsWritten)
        log.info(QStringLiteral("link schemes registered"));
}

} // namespace wendrake
