#pragma once

#include <QHostAddress>

namespace wendrake {

// Whether an address belongs to the local network: loopback, link-local, the private IPv4 ranges
// and the unique-local IPv6 range; an IPv4 address mapped into IPv6 is judged as IPv4.
bool isLocalNetwork(const QHostAddress &address);

} // namespace wendrake
