/*
 * Starts the real engine and service programs as child processes for tests and builds the inputs
 * they receive. LiveEngine writes a fresh client certificate into its temporary base directory,
 * launches the engine on a free loopback port, and takes the server certificate from the engine's
 * first output line; client() pairs the two into a mutual-TLS channel. ServicePlace owns a
 * temporary program-data root and a port, and its environment() is merged into the system
 * environment by LiveService and by any other program started against the same place.
 */
#include "live_core.h"
#include "quorvelcore/desktop/mtls_channel_credentials.h"
#include "singbox/model/singbox_config_option.h"
#include "support/test_support.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wendrake::test {

std::string optionsDocumentWith(int mixedPort)
{
    SingboxConfigOption options;
    options.mixedPort = mixedPort;
    return options.toJson().dump();
}

adminbgservice::AdminBgStartRequest serviceStartRequest(bool proxyOnly, const char *content)
{
    adminbgservice::AdminBgStartRequest request;
    request.set_configcontent(content ? content
                                      : R"({"outbounds":[{"type":"vless","tag":"a","server":"127.0.0.1",)"
                                        R"("server_port":9,"uuid":"u"}]})");
    request.set_configname("vpn");
    request.set_settingsjson(optionsDocumentWith(2334));
    request.set_proxyonly(proxyOnly);
    return request;
}

int freePort()
{
    // Binding to port 0 on loopback lets the kernel pick an unused port, which getsockname reads
    // back before the socket is closed.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

LiveEngine::LiveEngine(const QString &faults, const QProcessEnvironment &extra) : m_port(freePort())
{
    // The identity is made per engine, and its certificate is written to base/grpc/client.crt
    // before the engine is launched.
    auto identity = devcore::makeSelfSigned("QuorvelClient", devcore::CertificateUse::client);
    EXPECT_TRUE(identity) << identity.error();
    m_identity = *identity;
    QDir(m_base.path()).mkpath("grpc");
    QFile certificate(m_base.filePath("grpc/client.crt"));
    EXPECT_TRUE(certificate.open(QIODevice::WriteOnly));
    certificate.write(QByteArray::fromStdString(m_identity.certificatePem));
    certificate.close();

    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QUORVEL_CORE_SECRET", QString(64, 'k'));
    environment.insert("DEVCORE_FAULTS", faults);
    environment.insert(extra);
    m_process.setProcessEnvironment(environment);
    m_process.start(QString(DEVCORE_ENGINE),
                    {"core", "--base-dir", m_base.path(), "--working-dir", m_base.path(), "--temp-dir", m_base.path(),
                     "--listen", QString("127.0.0.1:%1").arg(m_port), "--mode", "1", "--owner-pid",
                     QString::number(QCoreApplication::applicationPid())});
    EXPECT_TRUE(m_process.waitForStarted(5000));
    // Polls in 100 ms steps until a whole line is buffered; if the engine exits first, the loop
    // ends and the ready check below fails instead of hanging.
    while (!m_process.canReadLine() && m_process.state() == QProcess::Running)
        m_process.waitForReadyRead(100);
    const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
    EXPECT_TRUE(line.startsWith("QUORVEL_CORE_READY ")) << line.toStdString();
    // The 19 skipped characters are the ready prefix and its space; the rest is base64 for the
    // server certificate PEM that client() trusts as its only root.
    m_serverPem = QByteArray::fromBase64(line.mid(19).toLatin1()).toStdString();
}

LiveEngine::~LiveEngine()
{
    // Closing stdin comes first; an engine still running after 3 s is killed and given 2 s more to
    // finish.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

CoreClient LiveEngine::client() const
{
    grpc::SslCredentialsOptions tls;
    tls.pem_root_certs = m_serverPem;
    tls.pem_private_key = m_identity.privateKeyPem;
    tls.pem_cert_chain = m_identity.certificatePem;
    grpc::ChannelArguments arguments;
    arguments.SetSslTargetNameOverride("localhost");
    arguments.SetMaxReceiveMessageSize(kMaxCoreMessageBytes);
    return CoreClient(
        grpc::CreateCustomChannel("127.0.0.1:" + std::to_string(m_port), grpc::SslCredentials(tls), arguments));
}

QString LiveEngine::writeConfig(const QString &name) const
{
    const nlohmann::json config = {
        {"outbounds",
         {{{"type", "vless"}, {"tag", "near"}, {"server", "127.0.0.1"}, {"server_port", 9}, {"uuid", "u"}}}}};
    const QString path = m_base.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(config.dump()));
    return path;
}

QString devcoreProgram(const char *name)
{
    return QFileInfo(QString(DEVCORE_ENGINE)).dir().filePath(QString::fromUtf8(name));
}

ServicePlace::ServicePlace() : m_port(freePort())
{
}

ServicePlace::~ServicePlace()
{
    QFile::remove(secretPath());
}

QProcessEnvironment ServicePlace::environment() const
{
    // Only the two place-specific variables; callers insert this into a full system environment so
    // these override inherited values.
    QProcessEnvironment environment;
    environment.insert("PROGRAMDATA", m_root.path());
    environment.insert("DEVCORE_SERVICE_PORT", QString::number(m_port));
    return environment;
}

QString ServicePlace::dataDir() const
{
    return m_root.filePath("Quorvel/AdminBgService");
}

QString ServicePlace::secretPath() const
{
    return dataDir() + "/control.secret";
}

QString ServicePlace::readSecret() const
{
    QFile file(secretPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

LiveService::LiveService(const ServicePlace &place, const QString &faults)
{
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(place.environment());
    environment.insert("DEVCORE_FAULTS", faults);
    m_process.setProcessEnvironment(environment);
    m_process.start(devcoreProgram("QuorvelAdminBgService"), {});
    EXPECT_TRUE(m_process.waitForStarted(5000));
    while (!m_process.canReadLine() && m_process.state() == QProcess::Running)
        m_process.waitForReadyRead(100);
    const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
    // The ready line must name the port from DEVCORE_SERVICE_PORT, showing the service took this
    // place's environment.
    EXPECT_EQ(line, QString("QUORVEL_ADMIN_BG_READY %1").arg(place.port()));
}

LiveService::~LiveService()
{
    // terminate asks first; kill follows only after 3 s without an exit.
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

} // namespace wendrake::test
