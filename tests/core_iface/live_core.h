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

class LiveEngine {
public:
    // Starts the engine with these fault switches and waits for its ready line.
    explicit LiveEngine(const QString &faults = {});
    ~LiveEngine();

    CoreClient client() const;
    // A configuration with one proxy, written to the base directory.
    QString writeConfig(const QString &name = QStringLiteral("profile.json")) const;
    const QTemporaryDir &base() const { return m_base; }

private:
    QTemporaryDir m_base;
    devcore::TlsIdentity m_identity;
    int m_port = 0;
    QProcess m_process;
    std::string m_serverPem;
};

} // namespace wendrake::test
