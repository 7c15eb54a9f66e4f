/*
 * Builds the texts used to share the proxy: socks links with optional user info, the LAN QR
 * payload and Telegram proxy links. It also checks the port and password typed into the editors. A
 * password is encoded one way as URI user info in socks links and another way as a query value in
 * Telegram links, so the same secret can look different in each. An absent or empty password
 * leaves the credentials out of every link.
 */
#include "proxy_links.h"

#include "core/localization/translations.h"

#include <QUrl>

namespace wendrake {

namespace {

bool present(const std::optional<QString> &password)
{
    return password && !password->isEmpty();
}

// Encoded as a query parameter value: the unreserved characters stay, a blank becomes "+".
QString queryValue(const QString &value)
{
    // Example: "a b+c" becomes "a+b%2Bc". '+' is forced to percent-encoding before blanks turn
    // into '+', so the two stay distinct.
    return QString::fromLatin1(QUrl::toPercentEncoding(value, QByteArray(), QByteArrayLiteral("+")))
        .replace(QStringLiteral("%20"), QStringLiteral("+"));
}

} // namespace

QString proxyUserName()
{
    return QStringLiteral("quorvel");
}

QString proxyUserInfo(const std::optional<QString> &password)
{
    if (!present(password))
        return QString();
    // The marks a URI component leaves as they are, besides the unreserved ones.
    const QByteArray encoded = QUrl::toPercentEncoding(*password, QByteArrayLiteral("!'()*"));
    return proxyUserName() + QLatin1Char(':') + QString::fromLatin1(encoded) + QLatin1Char('@');
}

QString localProxyFullLink(int port, const std::optional<QString> &password)
{
    return QStringLiteral("socks://") + proxyUserInfo(password) + QStringLiteral("127.0.0.1:") + QString::number(port) +
           QStringLiteral("#Localhost only");
}

QString lanProxyFullLink(const QString &host, int port, const std::optional<QString> &password)
{
    // An IPv6 host such as fe80::1 is put in brackets so its colons are not read as the port
    // separator.
    const QString authorityHost = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return QStringLiteral("socks://") + proxyUserInfo(password) + authorityHost + QLatin1Char(':') +
           QString::number(port) + QStringLiteral("#LAN only");
}

QString lanProxyQrPayload(const QString &host, int port, const std::optional<QString> &password)
{
    return QStringLiteral("#profile-title: LAN only\n") + lanProxyFullLink(host, port, password);
}

QString telegramProxyLink(const QString &host, int port, const std::optional<QString> &password)
{
    QString link = QStringLiteral("tg://socks?server=") + queryValue(host) + QStringLiteral("&port=") +
                   QString::number(port);
    if (present(password))
        link += QStringLiteral("&user=") + queryValue(proxyUserName()) + QStringLiteral("&pass=") + queryValue(*password);
    return link;
}

std::optional<QString> proxyPortError(const QString &text, const Translations &t)
{
    const QString trimmed = text.trimmed();
    // Only ASCII digits pass, which refuses signs such as "+8080" that toInt would accept. For
    // example, "8080" passes, while "80" and "70000" get the range message.
    bool digits = !trimmed.isEmpty();
    for (const QChar c : trimmed)
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    bool ok = false;
    const int port = digits ? trimmed.toInt(&ok) : 0;
    if (ok && port >= 1024 && port <= 65535)
        return std::nullopt;
    return t.dialogs.localProxy.portRange();
}

std::optional<QString> proxyPasswordError(const QString &text, const Translations &t)
{
    // Length counts UTF-16 units of the trimmed text, so "  ab  " is refused.
    if (text.trimmed().size() >= 4)
        return std::nullopt;
    return t.dialogs.localProxy.passwordTooShort();
}

} // namespace wendrake
