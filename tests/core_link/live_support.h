#pragma once

#include "core/logger/logger.h"
#include "quorvelcore/core_clients.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace wendrake::test {

// A TCP port on 127.0.0.1 that was free a moment ago.
int freePort();

// Holds 127.0.0.1:<port> open, as another program would.
class PortHolder {
public:
    PortHolder();
    ~PortHolder();
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

// hello.Hello's answer to "test", or the call's status.
CallResult<hello::HelloResponse> greet(const std::shared_ptr<grpc::Channel> &channel);

// An executable shell script in `dir` standing in for the engine.
QString writeFakeEngine(const QTemporaryDir &dir, const QString &body);

// Messages of the records logged while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    bool contains(const QString &text) const;

private:
    int m_id;
    std::shared_ptr<QStringList> m_lines = std::make_shared<QStringList>();
};

} // namespace wendrake::test
