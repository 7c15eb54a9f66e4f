/*
 * Decides which texts are links of the program's schemes by lower-casing the part before the first
 * colon and looking it up in a fixed list.
 */
#include "core/deep_link/protocol_handler.h"

#include <QUrl>

namespace wendrake {

const QStringList &appLinkSchemes()
{
    static const QStringList schemes{QStringLiteral("wendrake"), QStringLiteral("quorvel"), QStringLiteral("v2ray"),
                                     QStringLiteral("v2rayn"),   QStringLiteral("v2rayng"), QStringLiteral("clash"),
                                     QStringLiteral("clashmeta"), QStringLiteral("sing-box")};
    return schemes;
}

bool isAppLink(const QString &text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // No colon, or a colon at index 0, means there is no scheme, so "plain" and ":x" are both
    // rejected.
    if (colon <= 0)
        return false;
    return appLinkSchemes().contains(text.left(colon).toLower());
}

QStringList appLinksAmong(const QStringList &arguments)
{
    QStringList links;
    // Each kept argument is stored trimmed.
    for (const QString &argument : arguments)
        if (isAppLink(argument.trimmed()))
            links.append(argument.trimmed());
    return links;
}

} // namespace wendrake
