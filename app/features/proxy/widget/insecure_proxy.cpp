/*
 * Turns a reason code reported by the core into a translated sentence; the singleton's reasonText
 * reads the current translations on each call.
 */
#include "features/proxy/widget/insecure_proxy.h"

#include "core/localization/l10n.h"

namespace wendrake {

QString insecureReasonText(const Translations &t, const QString &reason)
{
    const auto &texts = t.pages.proxies.insecure;
    if (reason == QLatin1String("plaintext"))
        return texts.plaintext();
    if (reason == QLatin1String("no_cipher"))
        return texts.noCipher();
    if (reason == QLatin1String("weak_cipher"))
        return texts.weakCipher();
    if (reason == QLatin1String("tls_insecure"))
        return texts.tlsInsecure();
    // Any other code, an empty one included, is passed unchanged into the unknown text.
    return texts.unknown(reason);
}

QString InsecureProxySupport::reasonText(const QString &reason) const
{
    return insecureReasonText(L10n::instance()->translations(), reason);
}

} // namespace wendrake
