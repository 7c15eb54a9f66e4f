#pragma once

// TLS with certificates on both sides: our client identity, and the core's
// server trusted only when it presents the certificate it handed over.

#include "quorvelcore/desktop/grpc_client_identity.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace grpc {
class Channel;
class ChannelCredentials;
} // namespace grpc

namespace wendrake {

class QuorvelCoreNativeLibrary;

// The largest message the application takes from the core (a group of a large subscription).
inline constexpr int kMaxCoreMessageBytes = 256 * 1024 * 1024;

// The PEM text without its certificate marker lines and without whitespace.
QString pemBody(const QString &pem);
QByteArray pemToDer(const QString &pem);
// "127.0.0.1", "localhost" or "::1", with or without a port, IPv6 in brackets or not.
bool isLoopbackHost(const QString &authority);

class MTLSChannelCredentials {
public:
    // Throws std::invalid_argument: "Server certificate must be PEM.", "Client
    // certificate must be PEM.", or when the server certificate does not parse.
    static MTLSChannelCredentials fromPem(const QString &clientCertificatePem, const QString &clientKeyPem,
                                          const QByteArray &serverCertificatePem);

    const std::shared_ptr<grpc::ChannelCredentials> &credentials() const { return m_credentials; }
    const QString &clientCertificatePem() const { return m_clientCertificatePem; }
    const QByteArray &pinnedDer() const { return m_pinnedDer; }
    const QString &pinnedPemBody() const { return m_pinnedPemBody; }

    // Whether a server that standard verification rejected is still the pinned
    // one: a loopback authority and the same certificate (DER, else PEM body).
    bool acceptsBadCertificate(const QString &presentedPem, const QString &authority) const;

    // A channel to 127.0.0.1:<port> with these credentials.
    std::shared_ptr<grpc::Channel> channelTo(int port) const;

private:
    std::shared_ptr<grpc::ChannelCredentials> m_credentials;
    QString m_clientCertificatePem;
    QByteArray m_pinnedDer;
    QString m_pinnedPemBody;
};

// After the library's set-up: its server certificate, our certificate
// registered with it. Throws std::runtime_error ("empty gRPC server
// certificate", "AddGrpcClientPublicKey: ...") and the errors of fromPem.
MTLSChannelCredentials buildMtlsCredentials(QuorvelCoreNativeLibrary &library, const GrpcClientIdentity &identity);

// For an engine whose ready line carried `serverCertificatePem`.
MTLSChannelCredentials processCredentials(const QString &serverCertificatePem, const GrpcClientIdentity &identity);

} // namespace wendrake
