// The stand-in's core library, loaded by absolute path and greeted over mutual TLS.
#include "live_support.h"
#include "quorvelcore/desktop/mtls_channel_credentials.h"
#include "quorvelcore/desktop/quorvel_core_native_library.h"
#include "quorvelcore/proto/hello.grpc.pb.h"
#include "support/test_support.h"
#include "tls/tls.h"

#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using test::greet;

TEST(CoreLibrary, SetsUpOnAWorkerAndAdmitsOnlyRegisteredClientsOfThePinnedServer)
{
    setCoreProgramDirectory(DEVCORE_BIN_DIR);
    const QString path = quorvelCoreLibraryPath();
    ASSERT_EQ(path, QDir(DEVCORE_BIN_DIR).absoluteFilePath("libquorvel-core.so"));
    QTemporaryDir dirs;
    {
        // the library's own text, unchanged; a later set-up may try again
        test::PortHolder taken;
        const QString listen = QString("127.0.0.1:%1").arg(taken.port());
        EXPECT_EQ(test::run(setupNative(path, dirs.path(), dirs.path(), dirs.path(), 1, listen, secret(), false)),
                  "listen tcp " + listen + ": bind: address already in use");
    }
    const int port = test::freePort();
    ASSERT_EQ(test::run(setupNative(path, dirs.path(), dirs.path(), dirs.path(), 1, QString("127.0.0.1:%1").arg(port),
                                    secret(), true)),
              "");

    const GrpcClientIdentity identity = GrpcClientIdentity::generate();
    const MTLSChannelCredentials credentials = buildMtlsCredentials(quorvelCoreLibrary(), identity);
    const auto hello = greet(credentials.channelTo(port));
    ASSERT_TRUE(hello) << hello.error().error_message();
    EXPECT_EQ(hello->message(), "hello test");

    const QByteArray serverPem = quorvelCoreLibrary().getServerPublicKey().toUtf8();
    const GrpcClientIdentity stranger = GrpcClientIdentity::generate();
    const auto unregistered = greet(
        MTLSChannelCredentials::fromPem(stranger.certificatePem, stranger.privateKeyPem, serverPem).channelTo(port));
    ASSERT_FALSE(unregistered);
    EXPECT_EQ(unregistered.error().error_code(), grpc::StatusCode::UNAUTHENTICATED);

    const auto other = devcore::makeSelfSigned("localhost", devcore::CertificateUse::server);
    const auto wrongPin = greet(MTLSChannelCredentials::fromPem(identity.certificatePem, identity.privateKeyPem,
                                                                QByteArray::fromStdString(other->certificatePem))
                                    .channelTo(port));
    ASSERT_FALSE(wrongPin);
    EXPECT_EQ(wrongPin.error().error_code(), grpc::StatusCode::UNAVAILABLE);
}

class HelloService final : public hello::Hello::Service {
    grpc::Status SayHello(grpc::ServerContext *, const hello::HelloRequest *request,
                          hello::HelloResponse *reply) override
    {
        reply->set_message("pinned " + request->name());
        return grpc::Status::OK;
    }
};

// A server whose certificate names no host and is not meant for servers:
// standard verification rejects it, the pin alone lets it through.
TEST(CoreLibrary, PinnedCertificateStandsInForAFailedStandardVerification)
{
    const auto serverIdentity = devcore::makeSelfSigned("QuorvelCore", devcore::CertificateUse::client);
    grpc::SslServerCredentialsOptions tls(GRPC_SSL_REQUEST_AND_REQUIRE_CLIENT_CERTIFICATE_BUT_DONT_VERIFY);
    tls.pem_key_cert_pairs.push_back({serverIdentity->privateKeyPem, serverIdentity->certificatePem});
    HelloService service;
    grpc::ServerBuilder builder;
    int port = 0;
    builder.AddListeningPort("127.0.0.1:0", grpc::SslServerCredentials(tls), &port);
    builder.RegisterService(&service);
    const auto server = builder.BuildAndStart();
    ASSERT_NE(port, 0);

    const GrpcClientIdentity identity = GrpcClientIdentity::generate();
    const auto pinned = greet(MTLSChannelCredentials::fromPem(identity.certificatePem, identity.privateKeyPem,
                                                              QByteArray::fromStdString(serverIdentity->certificatePem))
                                  .channelTo(port));
    ASSERT_TRUE(pinned) << pinned.error().error_message();
    EXPECT_EQ(pinned->message(), "pinned test");
    server->Shutdown();
}

} // namespace
} // namespace wendrake
