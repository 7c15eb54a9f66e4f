#pragma once

// An HTTP origin whose answers the test writes: status, headers and body per path, or silence.

#include "http/loopback_servers.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <map>
#include <optional>

namespace wendrake::test {

struct Answer {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool hang = false;
    // A Content-Length other than the body's; none announces the body's own.
    std::optional<qint64> announcedLength = {};
    // No Content-Length at all: the body ends when the connection closes.
    bool noLength = false;
    // The head and body are sent, then the connection stays open and silent.
    bool stallAfterBody = false;
    // Sent this long after the body (the client then sees progress between the two parts).
    QByteArray later = {};
    int laterAfterMs = 200;
};

class SubscriptionServer : public QObject {
public:
    explicit SubscriptionServer(const QHostAddress &address = QHostAddress::LocalHost)
    {
        m_server.listen(address);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    SeenRequest request;
                    if (parseHead(*buffer, request))
                        respond(socket, request);
                });
            }
        });
    }
    bool listening() const { return m_server.isListening(); }
    QString url(const QString &path) const
    {
        const QHostAddress a = m_server.serverAddress();
        return QStringLiteral("http://%1:%2%3").arg(a.toString()).arg(m_server.serverPort()).arg(path);
    }
    int count(const QString &path) const { return counts.value(path); }

    std::map<QString, Answer> answers;
    QHash<QString, int> counts;
    QList<SeenRequest> requests;

private:
    void respond(QTcpSocket *socket, const SeenRequest &request)
    {
        const QString path = QUrl(QString::fromLatin1(request.target)).path();
        counts[path] += 1;
        requests.append(request);
        const auto it = answers.find(path);
        const Answer answer = it == answers.end() ? Answer{404, {}, "missing"} : it->second;
        if (answer.hang)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " Answer\r\n";
        if (!answer.noLength)
            head += "Content-Length: " + QByteArray::number(answer.announcedLength.value_or(answer.body.size())) + "\r\n";
        head += "Connection: close\r\n";
        for (const auto &[name, value] : answer.headers)
            head += name + ": " + value + "\r\n";
        socket->write(head + "\r\n" + answer.body);
        if (!answer.later.isEmpty()) {
            QTimer::singleShot(answer.laterAfterMs, socket, [socket, answer] {
                socket->write(answer.later);
                if (!answer.stallAfterBody)
                    socket->disconnectFromHost();
            });
            return;
        }
        if (!answer.stallAfterBody)
            socket->disconnectFromHost();
    }
    QTcpServer m_server;
};

} // namespace wendrake::test
