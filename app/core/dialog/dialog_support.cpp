/*
 * Serves the QML dialogs as a singleton: thin invokable wrappers that forward to the dialog logic,
 * return the toolkit's own button labels through Qt's translation context, reorder sibling items,
 * and open outside links. Every link opener follows one path. It picks a URL from the
 * chain-license mode and tap key, the help build setting, or a consent link that passes
 * consentLinkOpens. It then hands UriUtils::tryLaunch to launchDetached, so the dialog does not
 * wait for the launch. The class has no fields, so no call depends on an earlier one.
 */
#include "core/dialog/dialog_support.h"

#include "core/crash/uncaught_error_hooks.h"
#include "core/dialog/chain_license_logic.h"
#include "core/dialog/consent_text.h"
#include "core/logger/logger.h"
#include "core/dialog/notice_dialogs.h"
#include "core/dialog/setting_dialog_logic.h"
#include "core/localization/l10n.h"
#include "utils/uri_utils.h"

#include <QCoreApplication>

namespace wendrake {

QStringList DialogSupport::inputSuggestions(const QString &typed, const QStringList &possible) const
{
    return wendrake::inputSuggestions(typed, possible);
}

QString DialogSupport::toolkitOk() const
{
    // The "QPlatformTheme" context is the one the platform's standard buttons use, so the label
    // matches them in the loaded translation; with no translation loaded the English source text
    // comes back.
    return QCoreApplication::translate("QPlatformTheme", "OK");
}

QString DialogSupport::toolkitCancel() const
{
    return QCoreApplication::translate("QPlatformTheme", "Cancel");
}

QString DialogSupport::toolkitClose() const
{
    return QCoreApplication::translate("QPlatformTheme", "Close");
}

QString DialogSupport::toolkitSave() const
{
    return QCoreApplication::translate("QPlatformTheme", "Save");
}

void DialogSupport::placeBefore(QQuickItem *item, QQuickItem *sibling) const
{
    // stackBefore only reorders children of one parent, so a null item or items with different
    // parents are left as they are.
    if (item && sibling && item->parentItem() == sibling->parentItem())
        item->stackBefore(sibling);
}

QString DialogSupport::chainLicenseText(const QString &service, const QString &focusedTap) const
{
    const ChainMode mode = chainLicenseService(service);
    const Translations &t = L10n::instance()->translations();
    const RichText description =
        mode == ChainMode::warp ? t.dialogs.warpLicense.description() : t.dialogs.psiphonLicense.description();
    return chainLicenseHtml(description, mode, focusedTap);
}

void DialogSupport::openChainLicenseLink(const QString &service, const QString &tap) const
{
    const ChainMode mode = chainLicenseService(service);
    // A failed launch is logged by the launcher; nothing else happens.
    if (const std::optional<QUrl> address = chainLicenseAddress(mode, chainLicenseLinkKey(mode, tap)))
        launchDetached(UriUtils::tryLaunch(*address));
}

void DialogSupport::openNoActiveProfileHelp() const
{
    launchDetached(UriUtils::tryLaunch(noActiveProfileHelpUrl()));
}

void DialogSupport::openConsentLink(const QString &link) const
{
    const QUrl url(link);
    // A refused link is logged by its scheme alone, cut to 32 characters, so the whole address
    // never reaches the log.
    if (!consentLinkOpens(url)) {
        appLogger(QStringLiteral("DialogNotifier"))
            .warning(QStringLiteral("consent link not opened, scheme [%1]").arg(url.scheme().left(32)));
        return;
    }
    launchDetached(UriUtils::tryLaunch(url));
}

} // namespace wendrake
