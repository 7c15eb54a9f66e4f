#pragma once

#include <QString>

#include <optional>

namespace wendrake {

class Translations;

// The user name of the local proxy and LAN sharing; only the password varies.
QString proxyUserName();

// "quorvel:<password>@" with the password percent-encoded as a URI component; empty without one.
// An empty password counts as none throughout.
QString proxyUserInfo(const std::optional<QString> &password);
// socks://[user-info]127.0.0.1:<port>#Localhost only
QString localProxyFullLink(int port, const std::optional<QString> &password);
// socks://[user-info]<host>:<port>#LAN only; an IPv6 host in brackets.
QString lanProxyFullLink(const QString &host, int port, const std::optional<QString> &password);
// What the LAN QR code holds: a header line that names the imported profile, then the full link.
QString lanProxyQrPayload(const QString &host, int port, const std::optional<QString> &password);
// tg://socks?server=…&port=…[&user=…&pass=…], each value encoded as a query parameter.
QString telegramProxyLink(const QString &host, int port, const std::optional<QString> &password);

// The editors' checks of the trimmed text: the message when refused, none when it passes.
std::optional<QString> proxyPortError(const QString &text, const Translations &t);
std::optional<QString> proxyPasswordError(const QString &text, const Translations &t);

} // namespace wendrake
