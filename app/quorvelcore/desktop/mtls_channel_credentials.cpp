#include "quorvelcore/desktop/mtls_channel_credentials.h"

#include "quorvelcore/desktop/openssl_handles.h"
#include "quorvelcore/desktop/quorvel_core_native_library.h"

#include <grpc/grpc.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/security/tls_certificate_provider.h>
#include <grpcpp/security/tls_certificate_verifier.h>
#include <grpcpp/security/tls_credentials_options.h>

#include <QHostAddress>
#include <QRegularExpression>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace wendrake {
namespace {

constexpr auto kPemCertificateBegin = "-----BEGIN CERTIFICATE-----";
constexpr auto kPemCertificateEnd = "-----END CERTIFICATE-----";
constexpr auto kCertificateLabel = "BEGIN CERTIFICATE";

using openssl::Cert;
using openssl::parseCertificate;
using openssl::Store;
using openssl::StoreContext;

QString hostOf(const QString &authority)
{
    QString host = authority.trimmed();
    if (host.startsWith(QLatin1Char('['))) {
        const qsizetype close = host.indexOf(QLatin1Char(']'));
        return close < 0 ? QString() : host.mid(1, close - 1);
    }
    // one colon: host:port; more: a bare IPv6 literal
    if (host.count(QLatin1Char(':')) == 1)
        host = host.left(host.indexOf(QLatin1Char(':')));
    return host;
}

// What TLS verification would decide with the pinned certificate as the only
// trust root: a chain to it and the authority's host named by the certificate.
bool standardVerification(X509 *presented, X509 *pinned, const QString &authority)
{
    Store store(X509_STORE_new());
    StoreContext context(X509_STORE_CTX_new());
    if (!store || !context || X509_STORE_add_cert(store.get(), pinned) != 1 ||
        X509_STORE_CTX_init(context.get(), store.get(), presented, nullptr) != 1)
        return false;
    X509_STORE_CTX_set_purpose(context.get(), X509_PURPOSE_SSL_SERVER);
    const bool chained = X509_verify_cert(context.get()) == 1;
    const QByteArray host = hostOf(authority).toUtf8();
    const bool named = !host.isEmpty() && (X509_check_ip_asc(presented, host.constData(), 0) == 1 ||
                                           X509_check_host(presented, host.constData(), host.size(), 0, nullptr) == 1);
    ERR_clear_error();
    return chained && named;
}

class PinnedServerVerifier final : public grpc::experimental::ExternalCertificateVerifier {
public:
    explicit PinnedServerVerifier(MTLSChannelCredentials pinned) : m_pinned(std::move(pinned)) {}

    bool Verify(grpc::experimental::TlsCustomVerificationCheckRequest *request, std::function<void(grpc::Status)>,
                grpc::Status *status) override
    {
        const QByteArray presentedPem(request->peer_cert().data(), qsizetype(request->peer_cert().size()));
        const QString authority =
            QString::fromUtf8(request->target_name().data(), qsizetype(request->target_name().size()));
        const Cert presented = parseCertificate(presentedPem);
        const QByteArray pinnedDer = m_pinned.pinnedDer();
        const auto *derBytes = reinterpret_cast<const unsigned char *>(pinnedDer.constData());
        const Cert pinned(d2i_X509(nullptr, &derBytes, long(pinnedDer.size())));
        const bool accepted = (presented && pinned && standardVerification(presented.get(), pinned.get(), authority)) ||
                              m_pinned.acceptsBadCertificate(QString::fromUtf8(presentedPem), authority);
        *status = accepted ? grpc::Status::OK
                           : grpc::Status(grpc::StatusCode::UNAUTHENTICATED,
                                          "the core presented another server certificate than the pinned one");
        return true;
    }
    void Cancel(grpc::experimental::TlsCustomVerificationCheckRequest *) override {}

private:
    MTLSChannelCredentials m_pinned; // without credentials: only the pinned forms
};

} // namespace

QString pemBody(const QString &pem)
{
    QString body = pem;
    body.remove(QLatin1String(kPemCertificateBegin)).remove(QLatin1String(kPemCertificateEnd));
    static const QRegularExpression whitespace(QStringLiteral("\\s"));
    return body.remove(whitespace);
}

QByteArray pemToDer(const QString &pem)
{
    return QByteArray::fromBase64(pemBody(pem).toLatin1());
}

bool isLoopbackHost(const QString &authority)
{
    const QString host = hostOf(authority);
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1");
}

bool MTLSChannelCredentials::acceptsBadCertificate(const QString &presentedPem, const QString &authority) const
{
    if (!isLoopbackHost(authority))
        return false;
    if (pemToDer(presentedPem) == m_pinnedDer && !m_pinnedDer.isEmpty())
        return true;
    const QString body = pemBody(presentedPem);
    return !body.isEmpty() && body == m_pinnedPemBody;
}

MTLSChannelCredentials MTLSChannelCredentials::fromPem(const QString &clientCertificatePem, const QString &clientKeyPem,
                                                       const QByteArray &serverCertificatePem)
{
    const QString serverPem = QString::fromUtf8(serverCertificatePem);
    if (!serverPem.contains(QLatin1String(kPemCertificateBegin)))
        throw std::invalid_argument("Server certificate must be PEM.");
    if (!clientCertificatePem.contains(QLatin1String(kPemCertificateBegin)))
        throw std::invalid_argument("Client certificate must be PEM.");
    // a cut or damaged text would otherwise surface as an opaque handshake failure
    if (!parseCertificate(serverCertificatePem))
        throw std::invalid_argument("Server certificate is not a readable PEM certificate.");

    // gRPC 1.51 must not shut down and start again within the process
    static const bool kept = (grpc_init(), true);
    (void)kept;

    MTLSChannelCredentials out;
    out.m_clientCertificatePem = clientCertificatePem;
    out.m_pinnedDer = pemToDer(serverPem);
    out.m_pinnedPemBody = pemBody(serverPem);

    auto provider = std::make_shared<grpc::experimental::StaticDataCertificateProvider>(
        serverCertificatePem.toStdString(), std::vector<grpc::experimental::IdentityKeyCertPair>{
                                                {clientKeyPem.toStdString(), clientCertificatePem.toStdString()}});
    grpc::experimental::TlsChannelCredentialsOptions options;
    options.set_certificate_provider(provider);
    options.watch_root_certs();
    options.watch_identity_key_cert_pairs();
    // the verifier decides: standard verification against the pin, else the pin itself
    options.set_verify_server_certs(false);
    options.set_check_call_host(false);
    options.set_certificate_verifier(
        grpc::experimental::ExternalCertificateVerifier::Create<PinnedServerVerifier>(out));
    out.m_credentials = grpc::experimental::TlsCredentials(options);
    if (!out.m_credentials)
        throw std::invalid_argument("cannot build TLS credentials from the certificates");
    return out;
}

std::shared_ptr<grpc::Channel> MTLSChannelCredentials::channelTo(int port) const
{
    // A group of a large subscription is several megabytes, beyond gRPC's default of 4 MB.
    grpc::ChannelArguments arguments;
    arguments.SetMaxReceiveMessageSize(kMaxCoreMessageBytes);
    return grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(port), m_credentials, arguments);
}

MTLSChannelCredentials buildMtlsCredentials(QuorvelCoreNativeLibrary &library, const GrpcClientIdentity &identity)
{
    const QString server = library.getServerPublicKey();
    if (server.isEmpty() || !server.contains(QLatin1String(kCertificateLabel)))
        throw std::runtime_error("empty gRPC server certificate");
    auto credentials =
        MTLSChannelCredentials::fromPem(identity.certificatePem, identity.privateKeyPem, server.toUtf8());
    const QString added = library.addGrpcClientPublicKey(credentials.clientCertificatePem());
    if (!added.isEmpty())
        throw std::runtime_error("AddGrpcClientPublicKey: " + added.toStdString());
    return credentials;
}

MTLSChannelCredentials processCredentials(const QString &serverCertificatePem, const GrpcClientIdentity &identity)
{
    if (!serverCertificatePem.contains(QLatin1String(kCertificateLabel)))
        throw std::runtime_error("empty gRPC server certificate");
    return MTLSChannelCredentials::fromPem(identity.certificatePem, identity.privateKeyPem,
                                           serverCertificatePem.toUtf8());
}

} // namespace wendrake
