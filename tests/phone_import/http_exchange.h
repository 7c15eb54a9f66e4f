#pragma once

// Raw HTTP/1.1 on loopback: what is sent is exactly what the test writes, and the answer is read
// as the bytes that come back.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <optional>

namespace wendrake::test {

struct HttpReply {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    std::optional<QByteArray> header(const QByteArray &name) const
    {
        for (const auto &[n, v] : headers)
            if (n.toLower() == name.toLower())
                return v;
        return std::nullopt;
    }
};

// One connection to a server on 127.0.0.1.
class HttpConnection {
public:
    explicit HttpConnection(quint16 port) : m_socket(std::make_unique<QTcpSocket>())
    {
        m_socket->connectToHost(QStringLiteral("127.0.0.1"), port);
        m_socket->waitForConnected(5000);
    }
    bool connected() const { return m_socket->state() == QAbstractSocket::ConnectedState; }
    void write(const QByteArray &bytes)
    {
        m_socket->write(bytes);
        m_socket->flush();
    }
    // The next whole answer (headers, then as many body bytes as "content-length" says); none when
    // the connection ended or `limitMs` passed first. A HEAD answer has no body to wait for.
    std::optional<HttpReply> read(int limitMs = 5000, bool head = false)
    {
        std::optional<HttpReply> reply;
        (void)QTest::qWaitFor(
            [&] {
                m_buffer += m_socket->readAll();
                reply = parse(head);
                return reply.has_value() || m_socket->state() != QAbstractSocket::ConnectedState;
            },
            limitMs);
        m_buffer += m_socket->readAll();
        if (!reply)
            reply = parse(head);
        return reply;
    }
    // Whether the server ended the connection within the limit.
    bool closedWithin(int limitMs)
    {
        return QTest::qWaitFor(
            [&] {
                m_socket->readAll();
                return m_socket->state() != QAbstractSocket::ConnectedState;
            },
            limitMs);
    }

private:
    std::optional<HttpReply> parse(bool head)
    {
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return std::nullopt;
        HttpReply reply;
        const QList<QByteArray> lines = m_buffer.left(end).split('\n');
        const QList<QByteArray> status = lines.first().trimmed().split(' ');
        reply.status = status.size() > 1 ? status[1].toInt() : 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            reply.headers.append(QPair<QByteArray, QByteArray>(line.left(colon), line.mid(colon + 1).trimmed()));
        }
        const qsizetype length = head ? 0 : reply.header("content-length").value_or("0").toLongLong();
        if (m_buffer.size() < end + 4 + length)
            return std::nullopt;
        reply.body = m_buffer.mid(end + 4, length);
        m_buffer.remove(0, end + 4 + length);
        if (reply.status == 100)
            return parse(head);
        return reply;
    }

    std::unique_ptr<QTcpSocket> m_socket;
    QByteArray m_buffer;
};

} // namespace wendrake::test
