#include "core/app_info/project_links.h"

#include <QUrlQuery>

namespace wendrake {

QUrl ProjectLinks::sourceCode()
{
    return QUrl(QStringLiteral(WENDRAKE_SOURCE_CODE_URL));
}

QUrl ProjectLinks::terms()
{
    return QUrl(QStringLiteral(WENDRAKE_TERMS_URL));
}

QUrl ProjectLinks::privacy()
{
    return QUrl(QStringLiteral(WENDRAKE_PRIVACY_URL));
}

QUrl ProjectLinks::license()
{
    return QUrl(QStringLiteral(WENDRAKE_LICENSE_URL));
}

QUrl ProjectLinks::telegramApp()
{
    QUrl url(QStringLiteral("tg://resolve"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("domain"), QStringLiteral(WENDRAKE_TELEGRAM_BOT));
    url.setQuery(query);
    return url;
}

QUrl ProjectLinks::telegramWeb()
{
    return QUrl(QStringLiteral(WENDRAKE_TELEGRAM_BOT_URL));
}

} // namespace wendrake
