#pragma once

#include <QString>

namespace wendrake {

// Checks that editors and import paths apply before accepting input. Each is a
// pure function of the text; a pattern must match the whole text.

// http, https or ftp URL with an IPv4-like address or a host whose last label has
// two letters or more; anything after the host on the same line is accepted.
bool isUrl(const QString &text);
// 1 to 65535, no leading zero.
bool isPort(const QString &text);
// A port or "<port>:<port>", each 1 to 65000.
bool isPortOrPortRange(const QString &text);
bool isDomain(const QString &text);
bool isDomainSuffix(const QString &text);
// An IPv4 or IPv6 address with an optional "/<prefix length>".
bool isIpCidr(const QString &text);
bool isProcessName(const QString &text);
bool isProcessPath(const QString &text);

// Address parsers used by isIpCidr.
bool isIpv4Address(const QString &text);
bool isIpv6Address(const QString &text);

} // namespace wendrake
