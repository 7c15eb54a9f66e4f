#pragma once

// The stand-in core run for real: the engine program as a child process,
// reached over mutual TLS with a client identity made for the test.

#include "quorvelcore/core_clients.h"
#include "tls/tls.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <string>

namespace wendrake::test {

int freePort();

// A start request for the elevated service with one small configuration, or `content` instead.
// A whole options document, as the core requires, with this mixed port.
std::string optionsDocumentWith(int mixedPort);
adminbgservice::AdminBgStartRequest serviceStartRequest(bool proxyOnly, const char *content = nullptr);

class LiveEngine {
public:
    // Starts the engine with these fault switches and waits for its ready line;
    // `extra` is added to its environment.
    explicit LiveEngine(const QString &faults = {}, const QProcessEnvironment &extra = {});
    ~LiveEngine();

    CoreClient client() const;
    // A configuration with one proxy, written to the base directory.
    QString writeConfig(const QString &name = QStringLiteral("profile.json")) const;
    const QTemporaryDir &base() const { return m_base; }
    qint64 pid() const { return m_process.processId(); }

private:
    QTemporaryDir m_base;
    devcore::TlsIdentity m_identity;
    int m_port = 0;
    QProcess m_process;
    std::string m_serverPem;
};

// A program-data folder and a port of its own for the elevated-service
// stand-in; environment() points the service, the core and the tool there.
class ServicePlace {
public:
    ServicePlace();
    ~ServicePlace(); // removing the secret ends a service still running there

    QProcessEnvironment environment() const;
    QString secretPath() const;
    QString dataDir() const;
    QString programData() const { return m_root.path(); }
    int port() const { return m_port; }
    QString readSecret() const;

private:
    QTemporaryDir m_root;
    int m_port;
};

// The service program run directly, waiting for its ready line.
class LiveService {
public:
    explicit LiveService(const ServicePlace &place, const QString &faults = {});
    ~LiveService();
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
};

QString devcoreProgram(const char *name);

} // namespace wendrake::test
