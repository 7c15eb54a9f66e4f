// Pinned-certificate rules of the mutual TLS credentials.
#include "quorvelcore/desktop/mtls_channel_credentials.h"
#include "tls/tls.h"

#include <gtest/gtest.h>

namespace wendrake {
namespace {

devcore::TlsIdentity made(devcore::CertificateUse use)
{
    auto identity = devcore::makeSelfSigned("localhost", use);
    EXPECT_TRUE(identity) << identity.error();
    return *identity;
}

TEST(MTLSChannelCredentials, LoopbackAuthorities)
{
    const std::vector<std::pair<const char *, bool>> cases{{"127.0.0.1", true},
                                                           {"127.0.0.1:17078", true},
                                                           {"localhost", true},
                                                           {"localhost:17079", true},
                                                           {"::1", true},
                                                           {"[::1]", true},
                                                           {"[::1]:17078", true},
                                                           {"127.0.0.2", false},
                                                           {"example.com", false},
                                                           {"10.0.0.1:17078", false},
                                                           {"[::2]:1", false},
                                                           {"", false},
                                                           {"localhost.evil", false}};
    for (const auto &[authority, loopback] : cases)
        EXPECT_EQ(isLoopbackHost(authority), loopback) << authority;
}

TEST(MTLSChannelCredentials, BadCertificateCallbackAcceptsOnlyThePinnedServerOnLoopback)
{
    const auto server = made(devcore::CertificateUse::server);
    const auto client = made(devcore::CertificateUse::client);
    const auto other = made(devcore::CertificateUse::server);
    const auto credentials = MTLSChannelCredentials::fromPem(QString::fromStdString(client.certificatePem),
                                                             QString::fromStdString(client.privateKeyPem),
                                                             QByteArray::fromStdString(server.certificatePem));
    const QString pinned = QString::fromStdString(server.certificatePem);
    QString reflowed = pinned;
    reflowed.replace("\n", "\r\n    ");

    EXPECT_TRUE(credentials.acceptsBadCertificate(pinned, "127.0.0.1:17078"));
    EXPECT_TRUE(credentials.acceptsBadCertificate(reflowed, "[::1]:17078"));
    EXPECT_FALSE(credentials.acceptsBadCertificate(pinned, "example.com"));
    EXPECT_FALSE(credentials.acceptsBadCertificate(QString::fromStdString(other.certificatePem), "127.0.0.1"));
    EXPECT_FALSE(credentials.acceptsBadCertificate("", "127.0.0.1"));
    EXPECT_EQ(pemBody(reflowed), pemBody(pinned));
    EXPECT_EQ(pemToDer(pinned), QByteArray::fromStdString(*devcore::certificateDer(server.certificatePem)));
}

TEST(MTLSChannelCredentials, RefusesTextsThatAreNotCertificates)
{
    const auto server = made(devcore::CertificateUse::server);
    const auto client = made(devcore::CertificateUse::client);
    const QString clientPem = QString::fromStdString(client.certificatePem);
    const QString clientKey = QString::fromStdString(client.privateKeyPem);
    const std::string truncated =
        server.certificatePem.substr(0, server.certificatePem.size() / 2) + "\n-----END CERTIFICATE-----\n";
    const std::vector<std::tuple<const char *, QString, QByteArray, const char *>> cases{
        {"server not PEM", clientPem, "MIIB...", "Server certificate must be PEM."},
        {"client not PEM", "MIIB...", QByteArray::fromStdString(server.certificatePem),
         "Client certificate must be PEM."},
        {"truncated server PEM", clientPem, QByteArray::fromStdString(truncated),
         "Server certificate is not a readable PEM certificate."},
    };
    for (const auto &[name, certificate, serverPem, message] : cases) {
        try {
            MTLSChannelCredentials::fromPem(certificate, clientKey, serverPem);
            ADD_FAILURE() << name << ": accepted";
        } catch (const std::invalid_argument &error) {
            EXPECT_STREQ(error.what(), message) << name;
        }
    }
    const GrpcClientIdentity identity{clientPem, clientKey};
    try {
        processCredentials("", identity);
        ADD_FAILURE() << "an empty ready line was accepted";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "empty gRPC server certificate");
    }
}

} // namespace
} // namespace wendrake
