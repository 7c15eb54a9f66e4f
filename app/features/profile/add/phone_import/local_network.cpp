/*
 * Classifies a host address as local-network or not. An IPv4 address carried inside IPv6
 * (::ffff:a.b.c.d) is first unwrapped, so it gets the IPv4 range checks.
 */
#include "local_network.h"

namespace wendrake {

bool isLocalNetwork(const QHostAddress &given)
{
    if (given.isNull())
        return false;
    QHostAddress address = given;
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        // The mapped form is ten zero bytes, then two 0xFF bytes; the last four bytes hold the
        // IPv4 address.
        bool mapped = bytes[10] == 0xFF && bytes[11] == 0xFF;
        for (int i = 0; i < 10; ++i)
            mapped = mapped && bytes[i] == 0;
        if (mapped)
            address = QHostAddress(quint32(bytes[12]) << 24 | quint32(bytes[13]) << 16 | quint32(bytes[14]) << 8 |
                                   quint32(bytes[15]));
    }
    if (address.isLoopback() || address.isLinkLocal())
        return true;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 v4 = address.toIPv4Address();
        const quint32 a = v4 >> 24, b = (v4 >> 16) & 0xFF;
        return a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168);
    }
    if (address.protocol() == QAbstractSocket::IPv6Protocol)
        return (address.toIPv6Address()[0] & 0xFE) == 0xFC;
    return false;
}

} // namespace wendrake
