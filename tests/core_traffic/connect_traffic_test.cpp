// The whole road through the program's own layers: links imported into the
// profile store (the core parses them), a connect through the connection
// repository, then an HTTP client on the mixed port.
#include "connection_fixture.h"
#include "traffic_servers.h"

#include "features/profile/data/profile_repository.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace wendrake {
namespace {

using test::HttpDestination;
using test::ProxyServer;
using test::Via;

class ImportConnectTraffic : public test::ConnectionFixture {
protected:
    void SetUp() override
    {
        // this engine takes the mixed port the options name and refuses TUN
        qputenv("DEVCORE_MIXED_PORT_ANY", "");
        qputenv("DEVCORE_PRETEND_TUN", "");
    }
    void TearDown() override
    {
        test::ConnectionFixture::TearDown();
        qputenv("DEVCORE_MIXED_PORT_ANY", "1");
        qputenv("DEVCORE_PRETEND_TUN", "1");
    }
};

TEST_F(ImportConnectTraffic, AnImportedProfileConnectsAndCarriesTraffic)
{
    const std::string uuid = "0b7e2f4a-9c1d-4e3f-8a5b-6c7d8e9f0a1b";
    HttpDestination asked("asked"), viaVmess("via-vmess"), viaVless("via-vless");
    const auto ss = ProxyServer::shadowsocks("aes-128-gcm", "import-secret");
    const auto v2 = ProxyServer::v2ray(uuid, viaVmess.port(), viaVless.port());
    const int mixedPort = test::loopbackPort();

    start();
    test::run(container->read(ConfigOptions::serviceMode)->update(ServiceMode::proxy));
    test::run(container->read(ConfigOptions::mixedPort)->update(mixedPort));
    const auto handle = test::run(container->future(profileRepositoryProvider));
    ASSERT_TRUE(handle.has_value());

    const QJsonObject vmess{{"v", "2"},  {"ps", "VM"}, {"add", "127.0.0.1"}, {"port", v2->port()},
                            {"id", QString::fromStdString(uuid)}, {"aid", 0}};
    const QString links =
        QStringLiteral("ss://%1@127.0.0.1:%2#SS\nvmess://%3\n")
            .arg(QString::fromLatin1(QByteArray("aes-128-gcm:import-secret").toBase64()))
            .arg(ss->port())
            .arg(QString::fromLatin1(QJsonDocument(vmess).toJson(QJsonDocument::Compact).toBase64()));
    const auto id = test::run(handle->repository->addLocal(links, std::nullopt));
    ASSERT_TRUE(id.has_value());
    const auto found = test::run(handle->repository->getById(*id));
    ASSERT_TRUE(found && *found);

    const auto connected = test::run(container->read(connectionRepositoryProvider)->connect(**found, false));
    ASSERT_TRUE(connected.has_value());

    // A link list starts on its fastest link, which on a busy machine can be either: pick one.
    ASSERT_TRUE(test::run(service->selectOutbound(QStringLiteral("select"), QStringLiteral("SS"))).has_value());
    const auto first = test::getThrough(Via::httpConnect, mixedPort, asked.port(), "/name");
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_EQ(first->body, "asked");

    ASSERT_TRUE(test::run(service->selectOutbound(QStringLiteral("select"), QStringLiteral("VM"))).has_value());
    const auto second = test::getThrough(Via::socks5, mixedPort, asked.port(), "/name");
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_EQ(second->body, "via-vmess");

    ASSERT_TRUE(test::run(container->read(connectionRepositoryProvider)->disconnect()).has_value());
    EXPECT_FALSE(test::getThrough(Via::socks5, mixedPort, asked.port(), "/name").has_value());
}

} // namespace
} // namespace wendrake
