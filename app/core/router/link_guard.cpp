/*
 * Decides what an outside link may open inside the program. It checks the scheme against a fixed
 * list, cuts the link down to its path, matches that path against a route table and keeps one
 * permitted query item. It also renders a short printable origin for log lines.
 */
#include "core/router/link_guard.h"

#include <QUrlQuery>

namespace wendrake {

namespace {

bool hasControlCharacters(const QString &text)
{
    for (const QChar c : text) {
        // Format characters, such as invisible direction marks, count as well.
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return true;
    }
    return false;
}

QString printable(QString text, qsizetype limit)
{
    for (QChar &c : text) {
        if (!c.isPrint())
            c = u'?';
    }
    // The result can be three characters longer than the limit: 40 characters at limit 32 become
    // 32 and "...".
    if (text.size() > limit)
        text = text.left(limit) + QStringLiteral("...");
    return text;
}

} // namespace

const QStringList &deepLinkSchemes()
{
    static const QStringList schemes{QStringLiteral("wendrake"), QStringLiteral("quorvel"),   QStringLiteral("v2ray"),
                                     QStringLiteral("v2rayn"),   QStringLiteral("v2rayng"),   QStringLiteral("clash"),
                                     QStringLiteral("clashmeta"), QStringLiteral("sing-box")};
    return schemes;
}

bool isDeepLinkScheme(const QString &scheme)
{
    return deepLinkSchemes().contains(scheme);
}

bool isImportLink(const QString &link)
{
    const QUrl url(link);
    return isDeepLinkScheme(url.scheme()) && url.host() == QStringLiteral("import");
}

std::optional<QString> allowedLinkLocation(const RoutingConfig &table, const QString &link)
{
    // Checked on the raw text, before any parsing.
    if (hasControlCharacters(link))
        return std::nullopt;
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || !isDeepLinkScheme(url.scheme()))
        return std::nullopt;
    QUrl path;
    path.setPath(url.path(QUrl::FullyEncoded), QUrl::StrictMode);
    if (!path.isValid())
        return std::nullopt;
    const auto match = matchLocation(table, path);
    // Pages with parameters are refused even when the link fills them in.
    if (!match || !match->pathParameters.isEmpty())
        return std::nullopt;
    QString location = match->matchedLocation;
    if (match->pages.back().name == QStringLiteral("routingOptions")) {
        const QUrlQuery query(url.query(QUrl::FullyEncoded));
        if (query.hasQueryItem(QStringLiteral("routeRule"))) {
            // The value is decoded and then percent-encoded again, so the location carries a
            // single encoded form.
            const QString rule = query.queryItemValue(QStringLiteral("routeRule"), QUrl::FullyDecoded);
            location += QStringLiteral("?routeRule=") + QString::fromUtf8(QUrl::toPercentEncoding(rule));
        }
    }
    return location;
}

QString linkOrigin(const QString &link)
{
    const QUrl url(link);
    return printable(url.scheme(), 32) + QStringLiteral("://") + printable(url.host(), 64);
}

} // namespace wendrake
