#pragma once

#include <QString>
#include <QStringList>

// The outside addresses the options offer: public resolvers and connection-test pages. Kept
// here alone so that changing a provider touches one place.
namespace wendrake::option_endpoints {

// The remote resolver choices: the system resolver, two TCP resolvers (the first is the
// default), two DNS-over-HTTPS resolvers, a third TCP resolver.
inline QStringList remoteDnsAddresses()
{
    return {
        QStringLiteral("local"),
        QStringLiteral("tcp://1.1.1.1"),
        QStringLiteral("tcp://8.8.8.8"),
        QStringLiteral("https://1.1.1.1/dns-query"),
        QStringLiteral("https://dns.google/dns-query"),
        QStringLiteral("tcp://9.9.9.9"),
    };
}
inline QString defaultRemoteDnsAddress()
{
    return QStringLiteral("tcp://1.1.1.1");
}

// The direct resolver choices: the system resolver, three UDP resolvers (the one for China, the
// general default, another), a TCP resolver on the general default's address, two
// DNS-over-HTTPS resolvers and two bare addresses.
inline QStringList directDnsAddresses()
{
    return {
        QStringLiteral("local"),
        QStringLiteral("udp://223.5.5.5"),
        QStringLiteral("udp://1.1.1.1"),
        QStringLiteral("udp://8.8.8.8"),
        QStringLiteral("tcp://1.1.1.1"),
        QStringLiteral("https://223.5.5.5/dns-query"),
        QStringLiteral("https://1.0.0.1/dns-query"),
        QStringLiteral("1.0.0.1"),
        QStringLiteral("8.8.4.4"),
    };
}
// The direct resolver's defaults are bare addresses, without the UDP scheme of the choices.
inline QString chinaDirectDnsAddress()
{
    return QStringLiteral("223.5.5.5");
}
inline QString generalDirectDnsAddress()
{
    return QStringLiteral("1.1.1.1");
}

// Connectivity-check and captive-portal pages; the eighth, a captive-portal page over plain
// HTTP, is the default.
inline QStringList connectionTestUrls()
{
    return {
        QStringLiteral("http://connectivitycheck.gstatic.com/generate_204"),
        QStringLiteral("https://www.gstatic.com/generate_204"),
        QStringLiteral("http://www.gstatic.com/generate_204"),
        QStringLiteral("https://cp.cloudflare.com"),
        QStringLiteral("http://1.1.1.1"),
        QStringLiteral("http://1.0.0.1"),
        QStringLiteral("http://www.msftconnecttest.com/connecttest.txt"),
        QStringLiteral("http://cp.cloudflare.com"),
        QStringLiteral("http://detectportal.firefox.com/success.txt"),
        QStringLiteral("https://connectivitycheck.gstatic.com/generate_204"),
    };
}
inline QString defaultConnectionTestUrl()
{
    return QStringLiteral("http://cp.cloudflare.com");
}

} // namespace wendrake::option_endpoints
