/*
 * Maps the consent dialog of WARP or Psiphon to its document links and renders the consent text as
 * HTML. Each tap of the text ("tos" or "privacy") becomes a link key. The key is looked up only in
 * that service's table, whose addresses come from build definitions.
 */
#include "core/dialog/chain_license_logic.h"

#include <array>
#include <utility>

#ifndef WENDRAKE_WARP_TERMS_URL
#define WENDRAKE_WARP_TERMS_URL ""
#endif
#ifndef WENDRAKE_WARP_PRIVACY_URL
#define WENDRAKE_WARP_PRIVACY_URL ""
#endif
#ifndef WENDRAKE_PSIPHON_TERMS_URL
#define WENDRAKE_PSIPHON_TERMS_URL ""
#endif
#ifndef WENDRAKE_PSIPHON_PRIVACY_URL
#define WENDRAKE_PSIPHON_PRIVACY_URL ""
#endif

namespace wendrake {

namespace {

using LinkTable = std::array<std::pair<const char *, const char *>, 2>;

const LinkTable &tableOf(ChainMode service)
{
    // Both tables are built once; every service other than WARP gets the Psiphon table.
    static const LinkTable warp{{{"warp-terms-of-service", WENDRAKE_WARP_TERMS_URL},
                                 {"warp-privacy-policy", WENDRAKE_WARP_PRIVACY_URL}}};
    static const LinkTable psiphon{{{"psiphon-terms-of-service", WENDRAKE_PSIPHON_TERMS_URL},
                                    {"psiphon-privacy-policy", WENDRAKE_PSIPHON_PRIVACY_URL}}};
    return service == ChainMode::warp ? warp : psiphon;
}

} // namespace

ChainMode chainLicenseService(const QString &name)
{
    return name == QLatin1String("warp") ? ChainMode::warp : ChainMode::psiphon;
}

QString chainLicenseLinkKey(ChainMode service, const QString &tap)
{
    const QString prefix = service == ChainMode::warp ? QStringLiteral("warp-") : QStringLiteral("psiphon-");
    if (tap == QLatin1String("tos"))
        return prefix + QStringLiteral("terms-of-service");
    if (tap == QLatin1String("privacy"))
        return prefix + QStringLiteral("privacy-policy");
    return QString();
}

std::optional<QUrl> chainLicenseAddress(ChainMode service, const QString &key)
{
    // A key of the other service is not found: warp with psiphon-privacy-policy gives none.
    for (const auto &[name, address] : tableOf(service)) {
        if (key == QLatin1String(name))
            return QUrl(QString::fromUtf8(address));
    }
    return std::nullopt;
}

QString chainLicenseHtml(const RichText &description, ChainMode service, const QString &focusedTap)
{
    const bool emphasised = service != ChainMode::warp;
    QString out;
    for (const TextSpan &span : description.spans) {
        // Text is HTML-escaped before newlines become <br>, so markup inside the text shows
        // literally.
        QString text = span.text.toHtmlEscaped();
        text.replace(u'\n', QStringLiteral("<br>"));
        if (span.tap.isEmpty()) {
            out += text;
            continue;
        }
        // The href carries the tap itself, such as tos, not the link key. A span whose tap equals
        // focusedTap is green and the rest are blue; only Psiphon links are bold and underlined.
        const QString colour = span.tap == focusedTap ? QStringLiteral("#4CAF50") : QStringLiteral("#2196F3");
        const QString style = emphasised ? QStringLiteral("color:%1; font-weight:bold; text-decoration:underline")
                                         : QStringLiteral("color:%1; text-decoration:none");
        out += QStringLiteral("<a href=\"%1\" style=\"%2\">%3</a>")
                   .arg(span.tap.toHtmlEscaped(), style.arg(colour), text);
    }
    return out;
}

} // namespace wendrake
