#include "live_support.h"

#include "support/test_support.h"

#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wendrake::test {

PortHolder::PortHolder()
{
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    listen(m_fd, 4);
    socklen_t size = sizeof address;
    getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &size);
    m_port = ntohs(address.sin_port);
}

PortHolder::~PortHolder()
{
    close(m_fd);
}

int freePort()
{
    PortHolder probe;
    return probe.port();
}

CallResult<hello::HelloResponse> greet(const std::shared_ptr<grpc::Channel> &channel)
{
    hello::HelloRequest request;
    request.set_name("test");
    CallOptions options;
    options.timeout = std::chrono::seconds(10);
    return run(HelloClient(channel).sayHello(request, options));
}

QString writeFakeEngine(const QTemporaryDir &dir, const QString &body)
{
    const QString path = dir.filePath("fake-engine.sh");
    writeFile(path, ("#!/bin/sh\n" + body + "\n").toUtf8());
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

LogCapture::LogCapture()
{
    m_id = logroot::subscribe([lines = m_lines](const LogRecord &record) { lines->append(record.message); });
}

LogCapture::~LogCapture()
{
    logroot::unsubscribe(m_id);
}

bool LogCapture::contains(const QString &text) const
{
    for (const QString &line : *m_lines)
        if (line.contains(text))
            return true;
    return false;
}

} // namespace wendrake::test
