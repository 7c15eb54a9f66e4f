#pragma once

// A plain HTTP origin and an HTTP proxy for plain http, both on loopback.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

#include <map>

namespace wendrake::test {

struct SeenRequest {
    QByteArray method;
    QByteArray target;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray header(const QByteArray &name) const
    {
        for (const auto &h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        return {};
    }
};

// Reads one request head; false until it is complete.
bool parseHead(QByteArray &buffer, SeenRequest &out);

// Paths: /ok, /json, /status/<code>, /hang (never answers), /reset (drops the connection),
// /big (a body of bigSize bytes). Every response closes the connection.
class OriginServer : public QObject {
public:
    OriginServer();
    quint16 port() const { return m_server.serverPort(); }
    QByteArray url(const QByteArray &path) const;
    int count(const QByteArray &path) const { return counts.value(path); }

    QList<SeenRequest> requests;
    QHash<QByteArray, int> counts;
    qint64 bigSize = 10000;

private:
    void respond(QTcpSocket *socket, const SeenRequest &request);
    QTcpServer m_server;
};

// Speaks HTTP proxy for absolute-form request lines. In failing mode it drops every connection;
// with a secret it answers 407 until Basic quorvel:<secret> comes; with a refusal it answers every
// request 407 with that status text.
class ProxyServer : public QObject {
public:
    ProxyServer();
    quint16 port() const { return m_server.serverPort(); }

    bool failing = false;
    QByteArray secret;
    QByteArray refusal;
    QList<SeenRequest> requests;
    // Every connection accepted, probes included.
    int connections = 0;
    // Every byte any client sent.
    QByteArray received;

private:
    QTcpServer m_server;
};

// A port on which nothing listens.
quint16 closedPort();

} // namespace wendrake::test
